/*
 * The interface fixture works in two trees. SetUp registers the creator tables once per process
 * and builds the audio tree under its own root: the base connector, the collector and the base,
 * plus an environment and a visualisation collector for the audio base. It then points the editor
 * root at that tree. openEditor and closeEditor add and remove client ends under ui, and tick
 * advances the pumped loop and pumps the bridge. The recording base and listener append text lines
 * for tests to compare. The helpers build float changes, send hand-built requests, and take or
 * inspect what the base connector holds for a client.
 */
#include "support/InterfaceTestTree.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Audio/Viz/VizCreators.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CEventRegistry.h"
#include "Core/CMemoryReader.h"
#include "Core/CObjectScheme.h"
#include "Core/CTimerQueued.h"
#include "Other/Interface/CParamInterfaceClientConnector.h"
#include "Other/Interface/CParamInterfaceMessageWriter.h"
#include "Other/Interface/InterfaceCreators.h"
#include "support/GraphTestSupport.h"

#include <limits>
#include <sstream>
#include <string>

namespace tal {

// The test scheme is the base scheme plus a "record-payload" event whose handler only keeps the
// payload.
void CGestureRecordingBase::initTestScheme(CObjectScheme* scheme) {
    CParamInterfaceBase::initScheme(scheme);
    // The cast holds because this scheme is given only to the "test:interface-base" entry, whose
    // creator makes a CGestureRecordingBase.
    scheme->addEventHandler(CString("record-payload")).plain = [](CObject* object) -> CError* {
        static_cast<CGestureRecordingBase*>(object)->keepPayload();
        return nullptr;
    };
}

// Copies every byte from the reader's current position to the end, then rewinds to that position.
// Code that reads the message afterwards, such as the reset in onResetParam, still sees the whole
// payload.
void CGestureRecordingBase::keepPayload() {
    CMemoryReader& in = messageReader();
    const std::int32_t start = in.position();
    std::vector<std::uint8_t> bytes(std::size_t(in.getRemainingSize()));
    CError* error = in.read(bytes.data(), std::int32_t(bytes.size()));
    delete error;  // the size was just measured
    payloads.push_back(std::move(bytes));
    // Any error from rewinding is deleted and ignored.
    delete in.setPosition(std::uint64_t(start));
}

// The payload is kept first. Because keepPayload rewinds the reader, the base class then reads the
// reset from its start.
CError* CGestureRecordingBase::onResetParam() {
    keepPayload();
    return CParamInterfaceBase::onResetParam();
}

void CGestureRecordingBase::beginParamGesture(CAudioParam* param, std::int32_t group, std::int32_t element) {
    // For example, a gesture on parameter "vol", group 0, element 2 is recorded as "+vol 0 2".
    journal->push_back("+" + text(param->getName()) + " " + std::to_string(group) + " " + std::to_string(element));
}

void CGestureRecordingBase::endParamGesture(CAudioParam* param, std::int32_t group, std::int32_t element) {
    journal->push_back("-" + text(param->getName()) + " " + std::to_string(group) + " " + std::to_string(element));
}

// A leading 32-bit flag of 0 means the info was withdrawn: the held info is dropped and "info 0"
// is recorded. Otherwise an info follows.
CError* CRecordingParamListener::onParamInfo(CInputStream& reader) {
    std::int32_t hasInfo = 0;
    if (CError* error = reader.read32(hasInfo))
        return error;
    if (hasInfo == 0) {
        info.reset();
        events.push_back("info 0");
        return nullptr;
    }
    // Ownership passes to loadNew through the raw pointer, and is taken back whatever loadNew left
    // there, even on error. "info 1" is logged only on success.
    CAudioParamInfo* loaded = info.release();
    CError* error = CAudioParamInfo::loadNew(loaded, reader);
    info.reset(loaded);
    if (error == nullptr)
        events.push_back("info 1 " + text(info->getVisualName()));
    return error;
}

// count * elementSize values are written. For group 1, count 2, element size 1 and values 0.5,
// 0.25 the line is "g1 n2 0.5 0.25".
void CRecordingParamListener::onParamUpdate(const CAudioParamChange& change) {
    std::ostringstream line;
    line << "g" << change.group << " n" << change.count;
    for (int i = 0; i < change.count * change.elementSize; ++i)
        line << " " << change.values[i];
    events.push_back(line.str());
}

void CInterfaceTestTree::SetUp() {
    CEventTestTree::SetUp();
    // The static lambda runs only in the first SetUp of the process, and later tests reuse its
    // result. The results of the shared tables are ignored because they may already be registered.
    // Success requires this file's table to register with 0 and the connector tag to be found.
    static const bool registered = [] {
        static const CCreatorTableEntry table[] = {
            {"test:param-collector", [] { return static_cast<CObject*>(new CTestParamCollector); }, &CObject::initScheme},
            {"test:interface-base", [] { return static_cast<CObject*>(new CGestureRecordingBase); },
             &CGestureRecordingBase::initTestScheme},
            {"test:interface-client", &CParamInterfaceClient::create, &CParamInterfaceClient::initScheme},
            {"", nullptr, nullptr},
        };
        static const CCreatorTableEntry timers[] = {
            {"core:timer", &CTimerQueued::create, &CTimerQueued::initScheme},
            {"", nullptr, nullptr},
        };
        // The timer and the product tables may be registered already by other tests of the program.
        CCreatorRegistry& registry = CCreatorRegistry::instance();
        registry.registerTable(timers);
        registry.registerTable(kInterfaceCreatorTable);
        registry.registerTable(kVizCreatorTable);
        return registry.registerTable(table) == 0 &&
               registry.find(CString("other:param-interface-client-connector-uni")) != nullptr;
    }();
    ASSERT_TRUE(registered);
    // The shared parameter tree is new for each test.
    params = std::make_unique<CParamTestTree>();
    // The loop becomes current before any client timer is built.
    CMainLoopTimers::setCurrent(&loop);

    // The audio side gets a root of its own, with its own event registry.
    audioRoot = new CObject;
    audioRoot->initRoot(new CEventRegistry);
    plugin = CParamTestTree::plain(audioRoot, "plugin");
    CObject* object = nullptr;
    ASSERT_EQ(takeMessage(CParamTestTree::build(object, plugin, "other:param-interface-base-connector-uni",
                                                "interface-base-connector", {})), "");
    baseConnector = dynamic_cast<CParamInterfaceBaseConnectorUni*>(object);
    ASSERT_EQ(takeMessage(CParamTestTree::build(object, plugin, "test:param-collector", "param-collector", {})), "");
    collector = dynamic_cast<CTestParamCollector*>(object);
    // The audio base needs graph tags, an enable parameter in the shared audio tree, an
    // environment and a visualisation collector. They are built before the base because it names
    // "^viz-collector".
    const bool audioBase = std::string(baseTag()) == "audio:interface-base";
    if (audioBase) {
        ASSERT_TRUE(test::registerGraphTags());
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, params->audio(), "audio:param", "param-enable-viz",
                                                    {{"element-size", "1"},
                                                     {"converter", "shared::audio.paramcvt.enum-enable"},
                                                     {"min-values", "0"},
                                                     {"max-values", "1"},
                                                     {"def-values", "0"}})), "");
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, plugin, "audio:audio-env", "audio-env", {})), "");
        env = dynamic_cast<CAudioEnv*>(object);
        ASSERT_EQ(takeMessage(CParamTestTree::build(object, plugin, "audio:viz-collector", "viz-collector",
                                                    {{"env", "^audio-env"}, {"param-collector", "^param-collector"}})),
                  "");
        vizCollector = dynamic_cast<CAudioVizCollector*>(object);
        ASSERT_NE(vizCollector, nullptr);
    }
    ASSERT_EQ(takeMessage(CParamTestTree::build(object, plugin, baseTag(), "interface-base",
                                                {{"base-connector", "^interface-base-connector"},
                                                 {"param-collector", "^param-collector"},
                                                 {"viz-collector", audioBase ? "^viz-collector" : ""},
                                                 {"undo-count-max", "32"}})), "");
    interfaceBase = dynamic_cast<CParamInterfaceBase*>(object);
    ASSERT_NE(interfaceBase, nullptr);
    // The cast gives null when baseTag names another kind of base.
    base = dynamic_cast<CGestureRecordingBase*>(object);
    // The editor root is given the address of audioRoot, the member pointer, rather than the
    // object itself.
    ASSERT_EQ(takeMessage(root->setPtrAttr(CString("BaseConnectorRootPtr"), &audioRoot, false)), "");
}

void CInterfaceTestTree::TearDown() {
    bridge.reset();  // before its carrier goes with the editor tree
    // The editor tree is released before the audio tree, and the timer loop is cleared only after
    // the base class has torn down.
    if (root != nullptr) {
        root->release();
        root = nullptr;
    }
    if (audioRoot != nullptr)
        audioRoot->release();
    CEventTestTree::TearDown();
    CMainLoopTimers::setCurrent(nullptr);
    params.reset();
}

// The connector is named "<name>-connector" and the client finds it by the relative path
// "^<name>-connector". Its base connector is named by its path from the audio root.
CParamInterfaceClient* CInterfaceTestTree::openEditor(const char* name, const char* tag, const char* groupNames) {
    const std::string connectorName = std::string(name) + "-connector";
    const std::string connectorPath = "^" + connectorName;
    CObject* object = nullptr;
    EXPECT_EQ(takeMessage(CParamTestTree::build(object, ui, "other:param-interface-client-connector-uni",
                                                connectorName.c_str(),
                                                {{"base-connector", "plugin.interface-base-connector"},
                                                 {"timer-tag", "core:timer"},
                                                 {"fps", "40"}})), "");
    if (auto* connector = dynamic_cast<CParamInterfaceClientConnector*>(object))
        connector->setReplyBudgetNanos(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(takeMessage(CParamTestTree::build(object, ui, tag, name,
                                                {{"client-connector", connectorPath.c_str()},
                                                 {"group-names-param", groupNames}})), "");
    return dynamic_cast<CParamInterfaceClient*>(object);
}

void CInterfaceTestTree::closeEditor(CParamInterfaceClient* client) {
    // The connector is fetched before the client is released, since the client is not used after
    // release.
    CObject* connector = client->clientConnector();
    client->release();
    if (connector != nullptr)
        connector->release();
}

void CInterfaceTestTree::tick() {
    // 1/40 s, one frame at the 40 fps given to each client connector.
    loop.advance(1.0 / 40.0);
    bridge->pump();
}

// Every component gets the "real" converter and the range -1000 .. 1000. The info is kept in
// infos, and the parameter is given a pointer to it.
CAudioParam* CInterfaceTestTree::addParam(const char* name, const char* defaults, int elementSize, bool storable) {
    auto info = std::make_unique<CAudioParamInfo>();
    info->setLayout(elementSize, 0, false, false);
    info->setFlags(false, storable, storable);
    info->setNames(CString(name), CString(name), CString::emptyString);
    for (int k = 0; k < elementSize; ++k) {
        info->converterNames().add("shared::audio.paramcvt.real");
        info->setRange(k, -1000.0, 1000.0);
    }
    EXPECT_EQ(takeMessage(info->parseConverterNames()), "");
    EXPECT_EQ(takeMessage(info->defaultValues().parseDefValues(CString(defaults), *info)), "");
    CAudioParam* param = collector->acquireParam(CString(name));
    param->setInfo(info.get(), nullptr, {});
    infos.push_back(std::move(info));
    return param;
}

CAudioParamChange CInterfaceTestTree::floatChange(int group, int first, const std::vector<double>& values,
                                                  int elementSize) {
    CAudioParamChange change;
    change.group = group;
    change.firstElement = first;
    // Integer division: six values with element size 3 give a count of 2.
    change.count = int(values.size()) / elementSize;
    change.elementSize = elementSize;
    // values points into the caller's vector, so the change is usable only while that vector
    // lives.
    change.values = values.data();
    return change;
}

bool CInterfaceTestTree::sendAs(CParamInterfaceClient* client, CParamInterfaceMessageWriter& writer) {
    CByteBuffer message;
    // The writer's bytes are moved into a buffer that goes to the base as the client's own
    // request.
    writer.moveTo(message);
    return client->clientConnector()->sendToBase(message);
}

// Takes one message and copies it out. An empty vector means nothing was waiting.
std::vector<std::uint8_t> CInterfaceTestTree::takeBytes(std::int32_t clientId) {
    CByteBuffer message;
    if (!baseConnector->takeBaseData(clientId, message))
        return {};
    return std::vector<std::uint8_t>(message.data(), message.data() + message.size());
}

std::vector<std::string> CInterfaceTestTree::queuedNames(std::int32_t clientId) {
    std::vector<std::string> names;
    std::vector<CByteBuffer> taken;
    CByteBuffer message;
    // Names come in the order the messages arrive. Each buffer is kept so that it can be sent back
    // to the client's queue afterwards.
    while (baseConnector->takeBaseData(clientId, message)) {
        names.push_back(messageName(message));
        taken.push_back(std::move(message));
    }
    for (CByteBuffer& m : taken)  // put them back, in order
        baseConnector->sendToClient(clientId, m);
    return names;
}

// A message starts with its event name as a string. "?" is returned if that string cannot be read.
std::string messageName(const CByteBuffer& message) {
    CMemoryReader reader(message.data(), message.size());
    CString name;
    CError* error = reader.readString(name);
    if (error != nullptr) {
        delete error;
        return "?";
    }
    return text(name);
}

} // namespace tal
