/*
 * Supports binding tests that connect UI params to audio params. A recording connector turns each
 * message a client sends toward its base into a readable line with its handle, and it can push
 * hand-built replies back as base data. Test owner, view and group-source objects record their
 * callbacks as event strings. The fixture registers these creators once and builds params,
 * clients, bridges and owners into a tree. Before each test, CRecordingBindingTree opens a
 * recording client and one owner, and bridgeWith answers a new bridge's listen request and then
 * drops the lines recorded so far.
 */
#include "support/BindingTestTree.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeBuffer.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPreset.h"
#include "Core/CByteBuffer.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CMemoryReader.h"
#include "Core/CObjectScheme.h"
#include "Other/Interface/CParamInterfaceMessageWriter.h"
#include "UI/BindingCreators.h"

#include <sstream>

namespace tal {

namespace {

// Reads the handle, the undo flag and then the change itself. Any read error gives "change-param
// ?". Otherwise it gives, for example, "change-param u0 g0 f0 n1 r1: 0.5". The handle read here is
// discarded, because sendToBase takes it with its own reader.
std::string describeChange(CMemoryReader& in) {
    std::int32_t handle = 0, undo = 0;
    CAudioParamChangeBuffer buffer;
    CAudioParamChange change;
    CError* error = in.read32(handle);
    if (error == nullptr) error = in.read32(undo);
    if (error == nullptr) error = CAudioParamStorage::readChange(buffer, in, change, nullptr);
    if (error != nullptr) {
        delete error;
        return "change-param ?";
    }
    std::ostringstream line;
    line << "change-param u" << undo << " g" << change.group << " f" << change.firstElement << " n" << change.count
         << " r" << (change.truncate ? 1 : 0) << ":";
    // Float changes carry count * elementSize values and other types carry count, so a float
    // change of 2 elements of size 3 lists 6 values.
    const int n = change.dataType == CAudioParamStorage::kTypeFloat ? change.count * change.elementSize : change.count;
    for (int i = 0; i < n; ++i) {
        // A string value is an index into the change's table, printed as the quoted string.
        if (change.dataType == CAudioParamStorage::kTypeString && change.table != nullptr)
            line << " '" << text(change.table->getString(int(change.values[i]))) << "'";
        else
            line << " " << change.values[i];
    }
    return line.str();
}

} // namespace

// --- the recording connector ---

CObject* CRecordingClientConnector::create() { return new CRecordingClientConnector(); }

void CRecordingClientConnector::initScheme(CObjectScheme* scheme) { CParamInterfaceClientConnector::initScheme(scheme); }

CError* CRecordingClientConnector::init() {
    // The client id is set before the base class's init runs.
    mClientId = 1;
    return CParamInterfaceClientConnector::init();
}

bool CRecordingClientConnector::sendToBase(CByteBuffer& message) {
    // While quiet, messages are only counted by size and are not decoded.
    if (isQuiet) {
        quietBytes += std::size_t(message.size());
        return true;
    }
    CMemoryReader in(message.data(), message.size());
    CString nameText;
    // Each message adds exactly one entry to lines and one to handles, so the two stay
    // index-aligned. An unreadable name gives "?" with handle -1.
    if (CError* error = in.readString(nameText)) {
        delete error;
        lines.push_back("?");
        handles.push_back(-1);
        return true;
    }
    const std::string name = text(nameText);
    std::ostringstream line;
    std::int32_t handle = -1;
    // Both readers delete any read error, so a short message yields 0 or an empty string and still
    // produces a line.
    auto i32 = [&in]() {
        std::int32_t v = 0;
        delete in.read32(v);
        return v;
    };
    auto str = [&in]() {
        CString s;
        delete in.readString(s);
        return text(s);
    };
    // Reads follow the message layout: the name of the listened param comes before the handle.
    if (name == "listen-param") {
        line << name << " " << str();
        handle = i32();
    } else if (name == "unlisten-param") {
        handle = i32();
        line << name;
    } else if (name == "change-param") {
        // describeChange consumes the handle from `in`, so a second reader over the same bytes
        // skips the name and reads the handle for the handles list.
        CMemoryReader peek(message.data(), message.size());
        CString skipped;
        delete peek.readString(skipped);
        delete peek.read32(handle);
        line << describeChange(in);
    } else if (name == "reset-param") {
        handle = i32();
        // The declarators' initializers run in order, so g, e, u and first are read in message
        // order.
        const std::int32_t g = i32(), e = i32(), u = i32(), first = i32();
        line << name << " g" << g << " e" << e << " u" << u << " first" << first;
    } else if (name == "create-undo-data") {
        const std::int32_t id = i32();
        const std::string stepName = str();
        const std::int32_t m = i32(), k = i32();
        line << name << " " << id << " '" << stepName << "' m" << m << " k" << k;
    } else if (name == "set-undo-history-pos") {
        line << name << " " << i32();
    } else if (name == "remove-undo-data") {
        line << name << " " << i32();
    } else if (name == "request-viz-data") {
        // The first value is read and dropped, and only the rate is recorded.
        i32();
        double rate = 0.0;
        delete in.readDouble(rate);
        line << name << " " << rate;
    } else if (name == "listen-viz") {
        const std::int32_t slot = i32();
        const std::string item = str();
        // Since C++17 the operands of << are evaluated left to right, so the item is read before
        // the trailing handle.
        line << name << " " << slot << " " << item << " h" << i32();
    } else if (name == "unlisten-viz") {
        line << name << " h" << i32();
    } else if (name == "set-default-preset") {
        handle = i32();
        CAudioPreset preset;
        // A preset that fails to load gives "?" in place of its name and entry count.
        if (CError* error = preset.load(in)) {
            delete error;
            line << name << " ?";
        } else {
            line << name << " '" << text(preset.getName()) << "' n" << preset.getEntryCount();
        }
    } else if (name == "submit-undo-data") {
        const std::int32_t id = i32();
        line << name << " " << id << " '" << str() << "'";
    } else {
        line << name;
    }
    lines.push_back(line.str());
    handles.push_back(handle);
    return true;
}

// Moves the written message into a buffer and pushes it as if it had come from the base.
void CRecordingClientConnector::reply(CParamInterfaceMessageWriter& writer) {
    CByteBuffer message;
    writer.moveTo(message);
    pushBaseData(message);
}

// Layout: the handle, a presence flag and the info, then a presence flag and the change.
// writer.check keeps any write error.
void CRecordingClientConnector::replyParamInfo(std::int32_t handle, const CAudioParamInfo* info,
                                               const CAudioParamChange* change) {
    CParamInterfaceMessageWriter writer("update-param-info");
    writer.i32(handle);
    writer.i32(info != nullptr ? 1 : 0);
    if (info != nullptr)
        writer.check(info->save(writer.stream()));
    writer.i32(change != nullptr ? 1 : 0);
    if (change != nullptr)
        writer.check(CAudioParamStorage::writeChange(*change, writer.stream()));
    reply(writer);
}

void CRecordingClientConnector::replyParamInfo(std::int32_t handle, const CAudioParamInfo& info) {
    const CAudioParamStorage& defaults = info.getDefaultValues();
    // A truncating change over every element of group 0, carrying the info's default values.
    CAudioParamChange change = CAudioParamChange::make(CAudioParamChange::kFormatGroup, 0, defaults.getElementCount(0),
                                                       true, nullptr, defaults, defaults.getValues(0),
                                                       &defaults.getData());
    replyParamInfo(handle, &info, &change);
}

void CRecordingClientConnector::replyParamUpdate(std::int32_t handle, const CAudioParamChange& change) {
    CParamInterfaceMessageWriter writer("update-param");
    writer.i32(handle);
    writer.check(CAudioParamStorage::writeChange(change, writer.stream()));
    reply(writer);
}

// Swaps out the recorded lines and clears handles with them, so the two vectors stay aligned for
// later messages.
std::vector<std::string> CRecordingClientConnector::take() {
    std::vector<std::string> taken;
    taken.swap(lines);
    handles.clear();
    return taken;
}

// --- the test owners ---

CError* CTestParamOwner::init() {
    // The base init runs first, and its error ends init before any attribute is read.
    if (CError* error = CObject::init())
        return error;
    mAllowAbsent = getBoolAttr("allow-absent");
    // The keep-on-* attributes are inverted, so disabling is on unless they are set.
    mDisableOnAbsent = !getBoolAttr("keep-on-absent");
    mDisableOnInactive = !getBoolAttr("keep-on-inactive");
    const std::string slots = text(getTextAttr("slots"));
    std::istringstream list(slots);
    std::string slot;
    // slots is a comma-separated list, and a trailing '?' makes a slot optional, so "a,b?"
    // registers a as required and b as optional.
    while (std::getline(list, slot, ',')) {
        const bool optional = !slot.empty() && slot.back() == '?';
        if (optional)
            slot.pop_back();
        registerUIParam(CString(slot.c_str()), !optional);
    }
    return nullptr;
}

void CTestParamOwner::onUIParamRegistered(CUIParam* param) {
    events.push_back("registered " + text(param->getShortName()));
}

void CTestParamOwner::onUIParamActivated(CUIParam* param) {
    events.push_back("activated " + text(param->getShortName()));
}

void CTestParamOwner::onUIParamDeactivated(CUIParam* param) {
    events.push_back("deactivated " + text(param->getShortName()));
}

// Events are recorded as strings, here "changed <name> <offset> <count>", so tests compare them as
// plain text.
CError* CTestParamOwner::onUIParamChanged(CUIParam* param, std::int32_t elementOffset, std::int32_t elementCount) {
    events.push_back("changed " + text(param->getShortName()) + " " + std::to_string(elementOffset) + " " +
                     std::to_string(elementCount));
    return nullptr;
}

CError* CTestParamOwner::onRegisteredUIParamChanged(const CUIParamChangeInfo& info) {
    events.push_back("slot " + std::to_string(info.slotId) + " " + std::to_string(info.elementOffset) + " " +
                     std::to_string(info.elementCount));
    return nullptr;
}

CError* CTestParamOwner::onUIParamActivityChanged(bool isActive) {
    events.push_back(std::string("activity ") + (isActive ? "1" : "0"));
    return nullptr;
}

CError* CTestParamView::setDisabled(bool disabled) {
    // The flag and an event are both recorded, so a test can check the current state and the order
    // of calls.
    isDisabled = disabled;
    events.push_back(std::string("disabled ") + (disabled ? "1" : "0"));
    return nullptr;
}

CError* CTestGroupSource::init() {
    if (CError* error = CObject::init())
        return error;
    // The starting group comes from the "group" attribute.
    group = getIntAttr("group");
    return nullptr;
}

// Stores the group and fires "group-change" with the new index as its "index" argument, returning
// the event's error.
CError* CTestGroupSource::setGroup(std::int32_t index) {
    group = index;
    CAttrMap args;
    args.findOrAdd("index")->value.setInt(index);
    return fireEvent(CString("group-change"), &args, false);
}

// --- the fixture ---

void CBindingTestTree::SetUp() {
    CInterfaceTestTree::SetUp();
    // The static local runs once per process, so the creator tables are registered once even
    // though SetUp runs for each test. The table ends with an empty entry.
    static const bool registered = [] {
        static const CCreatorTableEntry table[] = {
            {"test:recording-client-connector", &CRecordingClientConnector::create,
             &CRecordingClientConnector::initScheme},
            {"test:param-owner", [] { return static_cast<CObject*>(new CTestParamOwner); }, &CObject::initScheme},
            {"test:param-view", [] { return static_cast<CObject*>(new CTestParamView); }, &CObject::initScheme},
            {"test:group-source", [] { return static_cast<CObject*>(new CTestGroupSource); }, &CObject::initScheme},
            {"", nullptr, nullptr},
        };
        CCreatorRegistry& registry = CCreatorRegistry::instance();
        registry.registerTable(kBindingCreatorTable);
        registry.registerTable(table);
        // Registration counts as done only if both a library creator and a test creator can be
        // found.
        return registry.find(CString("ui:param-bridge")) != nullptr &&
               registry.find(CString("test:param-view")) != nullptr;
    }();
    ASSERT_TRUE(registered);
}

std::unique_ptr<CAudioParamInfo> CBindingTestTree::makeInfo(const char* visualName, int elementSize, double minimum,
                                                             double maximum, const char* defaults, bool singleGroup,
                                                             const char* converter) {
    auto info = std::make_unique<CAudioParamInfo>();
    // A float layout, with one converter and one range per element.
    info->setLayout(elementSize, CAudioParamStorage::kTypeFloat, singleGroup, false);
    info->setFlags(false, true, true);
    info->setNames(CString(visualName), CString(visualName), CString::emptyString);
    for (int k = 0; k < elementSize; ++k) {
        info->converterNames().add(converter);
        info->setRange(k, minimum, maximum);
    }
    // takeMessage returning "" means parsing reported no error.
    EXPECT_EQ(takeMessage(info->parseConverterNames()), "");
    EXPECT_EQ(takeMessage(info->defaultValues().parseDefValues(CString(defaults), *info)), "");
    return info;
}

CAudioParam* CBindingTestTree::addAudioParam(const char* path, const char* visualName, int elementSize,
                                             double minimum, double maximum, const char* defaults, bool singleGroup) {
    std::unique_ptr<CAudioParamInfo> info = makeInfo(visualName, elementSize, minimum, maximum, defaults, singleGroup);
    CAudioParam* param = collector->acquireParam(CString(path));
    param->setInfo(info.get(), nullptr, {});
    // The info is kept in infos for the fixture's lifetime rather than being freed when this
    // method returns.
    infos.push_back(std::move(info));
    return param;
}

CAudioInterfaceClient* CBindingTestTree::openClient(const char* name, const char* groupNames) {
    auto* client = dynamic_cast<CAudioInterfaceClient*>(openEditor(name, "audio:interface-client", groupNames));
    EXPECT_NE(client, nullptr);
    return client;
}

CAudioInterfaceClient* CBindingTestTree::openRecordingClient(const char* name, CRecordingClientConnector*& connector) {
    // The connector is built first as "<name>-connector", and the client refers to it by its "^"
    // path.
    const std::string connectorName = std::string(name) + "-connector";
    const std::string connectorPath = "^" + connectorName;
    CObject* object = nullptr;
    EXPECT_EQ(takeMessage(CParamTestTree::build(object, ui, "test:recording-client-connector", connectorName.c_str(), {})),
              "");
    connector = dynamic_cast<CRecordingClientConnector*>(object);
    EXPECT_EQ(takeMessage(CParamTestTree::build(object, ui, "audio:interface-client", name,
                                                {{"client-connector", connectorPath.c_str()}})),
              "");
    // Drops the client's start-up requests so tests see only the messages that follow.
    connector->take();  // the client's own start-up requests
    return dynamic_cast<CAudioInterfaceClient*>(object);
}

CParamBridge* CBindingTestTree::addBridge(const char* name, const char* param, const char* client) {
    CObject* object = nullptr;
    EXPECT_EQ(takeMessage(CParamTestTree::build(object, ui, "ui:param-bridge", name,
                                                {{"interface-client", client}, {"param", param}})),
              "");
    return dynamic_cast<CParamBridge*>(object);
}

CTestParamOwner* CBindingTestTree::addOwner(const char* name, const char* tag, AttrList attrs) {
    CObject* object = nullptr;
    EXPECT_EQ(takeMessage(CParamTestTree::build(object, ui, tag, name, attrs)), "");
    return dynamic_cast<CTestParamOwner*>(object);
}

CUIParam* CBindingTestTree::addUIParam(CObject* owner, const char* name, AttrList attrs) {
    CObject* object = nullptr;
    EXPECT_EQ(takeMessage(CParamTestTree::build(object, owner, "ui:ui-param", name, attrs)), "");
    return dynamic_cast<CUIParam*>(object);
}

// --- the recording fixture ---

void CRecordingBindingTree::SetUp() {
    CBindingTestTree::SetUp();
    client = openRecordingClient("client", connector);
    owner = addOwner("owner");
}

CParamBridge* CRecordingBindingTree::bridgeWith(const char* name, const CAudioParamInfo& info) {
    // Each bridge listens to "plugin.p" through the client opened in SetUp.
    CParamBridge* bridge = addBridge(name, "plugin.p", "^client");
    // The reply uses the bridge's listen handle, and take() then drops the listen request and
    // anything sent before the reply.
    connector->replyParamInfo(bridge->listenHandle(), info);
    connector->take();
    return bridge;
}

std::vector<std::string> CRecordingBindingTree::takeEvents() {
    std::vector<std::string> events;
    events.swap(owner->events);
    return events;
}

// Only element 0 is set, and the rest keep CUIParamValue's default.
CUIParamValue CRecordingBindingTree::value(double x) {
    CUIParamValue v;
    v[0] = x;
    return v;
}

} // namespace tal
