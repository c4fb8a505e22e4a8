/*
 * Keeps named binary records for the global, group and local application-data scopes, each a
 * process-wide object whose folder path is built from the vendor, category and product names. Item
 * names become file names: reading tries the main, fallback and bundle-side folders and then an
 * embedded resource, and caches what it finds under an id per name. Writing updates that cache,
 * saves to the main folder when that folder could be created, and notifies listeners with the
 * sender and the id. Folders, ids and cache are shared state under mLock, and the folders are
 * worked out on the first read or write.
 */
#include "Core/CAppData.h"

#include "Core/CAppDataGlobal.h"
#include "Core/CAppDataGroup.h"
#include "Core/CAppDataLocal.h"
#include "Core/CError.h"
#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceMap.h"
#include "Core/CSystem.h"
#include "Core/Log.h"
#include "Core/ProductIdentity.h"

#include <mutex>

namespace tal {

namespace {

// Item names become file names: refuse anything that could leave the scope's folder.
bool isValidItemName(const CString& name) {
    // Empty, "." and ".." would name no file or a parent folder; "a/b", "a\b" or a name holding a
    // NUL character would point elsewhere.
    if (name.isEmpty() || name.equals(".") || name.equals("..")) return false;
    return name.findChar('/') < 0 && name.findChar('\\') < 0 && name.findChar(0) < 0;
}

void logLine(const char* text, const CString& path) {
    CString line(text);
    line.append(path.narrowed());
    writeLog(line.chars8(), true);
}

} // namespace

// --- the scopes ---

CAppDataGlobal::CAppDataGlobal(const char* vendor, const char* /*category*/)
    : CAppData(CString(CString(vendor), "/"), CString(), CString("AppDataGlobal_")) {}
CAppDataGlobal::~CAppDataGlobal() = default;

// The group scope's folder is "vendor/category/" and it has no bundle subfolder, so it never gets
// a bundle-side folder.
CAppDataGroup::CAppDataGroup(const char* vendor, const char* category)
    : CAppData(CString(CString(CString(CString(vendor), "/"), category), "/"), CString(), CString("AppDataGroup_")) {}
CAppDataGroup::~CAppDataGroup() = default;

// Only the local scope has a bundle subfolder, "product/"; each scope's resource prefix keeps its
// embedded defaults apart from the others'.
CAppDataLocal::CAppDataLocal(const char* vendor, const char* category, const char* product)
    : CAppData(CString(CString(CString(CString(CString(CString(vendor), "/"), category), "/"), product), "/"),
               CString(CString(product), "/"), CString("AppDataLocal_")) {}
CAppDataLocal::~CAppDataLocal() = default;

// Function-local statics: each scope is made on its first use, once per process, with
// initialisation the language makes thread-safe.
CAppData& CAppData::globalScope() {
    static CAppDataGlobal scope(kVendorName, kCategoryName);
    return scope;
}

CAppData& CAppData::groupScope() {
    static CAppDataGroup scope(kVendorName, kCategoryName);
    return scope;
}

CAppData& CAppData::localScope() {
    static CAppDataLocal scope(kVendorName, kCategoryName, kProductName);
    return scope;
}

// Any name other than these three gives null.
CAppData* CAppData::scopeNamed(const CString& name) {
    if (name.equals("local")) return &localScope();
    if (name.equals("group")) return &groupScope();
    if (name.equals("global")) return &globalScope();
    return nullptr;
}

CAppData::CAppData(const CString& scopeFolder, const CString& bundleSubfolder, const CString& resourcePrefix)
    : mScopeFolder(scopeFolder), mBundleSubfolder(bundleSubfolder), mResourcePrefix(resourcePrefix) {}

CAppData::~CAppData() {
    // Before the ids go: no listener may reach getListenerKey any more.
    closeNotifier();
}

// --- folders and ids (under mLock) ---

bool CAppData::setupFolders() {
    // Marked ready before the outcome is known, so a failed setup is never retried until
    // resetForTest.
    mFoldersReady = true;
    mMainFolder = CString();
    mFallbackFolder = CString();
    mBundleSideFolder = CString();
    const CString& pluginFolder = CSystem::bundleFolder;
    const CString preferences = CSystem::getUserPreferencesFolder();
    if (!pluginFolder.isEmpty()) {
        if (!mBundleSubfolder.isEmpty()) {
            mBundleSideFolder = pluginFolder;
            mBundleSideFolder.append(mBundleSubfolder);
            if (!CSystem::folderExists(mBundleSideFolder)) mBundleSideFolder = CString();
        }
        // For a scope folder "Vendor/Cat/", slash is 6: settings becomes the plug-in folder plus
        // "Vendor Settings", and the main folder that plus "/Cat/".
        const int slash = mScopeFolder.findChar('/');
        if (slash >= 0) {
            // "<plug-in folder><vendor> Settings" holds the settings of a portable installation.
            CString settings = pluginFolder;
            settings.appendSub(mScopeFolder, 0, slash);
            settings.append(" Settings");
            if (CSystem::folderExists(settings)) {
                mMainFolder = settings;
                mMainFolder.appendSub(mScopeFolder, slash, mScopeFolder.length() - slash);
            }
        }
    }
    // A portable main folder keeps the user preferences location as the fallback; otherwise the
    // preferences location is the main folder and there is no fallback.
    if (!mMainFolder.isEmpty()) {
        if (!preferences.isEmpty()) {
            mFallbackFolder = preferences;
            mFallbackFolder.append(mScopeFolder);
        }
        return true;
    }
    // Neither a portable folder nor a preferences folder: no main folder, and ensureFolders treats
    // the scope as session-only.
    if (preferences.isEmpty()) return false;
    mMainFolder = preferences;
    mMainFolder.append(mScopeFolder);
    return true;
}

void CAppData::ensureFolders() {
    if (mFoldersReady) return;
    if (!setupFolders()) {
        // Marking creation as tried and failed keeps write from trying to create an empty path;
        // changes then live only in the cache.
        mCreationTried = true;
        mWritable = false;
        writeLog("Application data: no settings folder is known; changes are kept for this session only.", true);
    }
}

// Caller holds mLock. Ids start at 1 in order of first use and are never reused, so the 0 that
// getListenerKey gives for null matches no name.
std::int64_t CAppData::nameIdLocked(const CString& name) {
    bool added = false;
    auto* node = mNameIds.findOrAdd(name, &added);
    if (added) node->value = ++mLastId;
    return node->value;
}

std::int64_t CAppData::getNameId(const CString& name) {
    std::lock_guard lock(mLock);
    return nameIdLocked(name);
}

std::int64_t CAppData::getListenerKey(std::intptr_t param) {
    // The listener parameter carries a pointer to the item name.
    const auto* name = reinterpret_cast<const CString*>(param);
    return name != nullptr ? getNameId(*name) : 0;
}

// --- reading ---

bool CAppData::readFileRecord(const CString& path, CByteBuffer& out, std::uint32_t tag) {
    CFileReader reader;
    if (CError* err = reader.open(path)) {
        delete err;
        return false;
    }
    // Reading into scratch and swapping only on success leaves out untouched when the file is
    // missing, damaged or of another tag.
    CByteBuffer scratch;  // undefined after a failed read
    CError* err = reader.readCompressedData(scratch, tag);
    // An error from closing is discarded; only the read's own result decides.
    delete reader.close();
    if (err != nullptr) {
        delete err;
        return false;
    }
    out.swap(scratch);
    return true;
}

bool CAppData::readEmbeddedRecord(const CString& name, CByteBuffer& out, std::uint32_t tag) const {
    // Only an embedded resource: never a file of that name in the working folder.
    const CResourceMap::CPayload* payload = CResourceMap::find(CString(mResourcePrefix).append(name));
    if (payload == nullptr) return false;
    CMemoryReader reader(payload->data, payload->size);
    CByteBuffer scratch;
    if (CError* err = reader.readCompressedData(scratch, tag)) {
        delete err;
        return false;
    }
    out.swap(scratch);
    return true;
}

void CAppData::read(const CString& name, CByteBuffer& out, std::uint32_t tag, bool reload) {
    // out starts empty, so a refused name or a miss in every source returns no bytes.
    out.alloc(0);
    if (!isValidItemName(name)) return;
    std::lock_guard lock(mLock);
    ensureFolders();
    const std::int64_t id = nameIdLocked(name);
    auto* cached = mCache.find(id);
    // A cached item answers without touching the files; if its tag differs from the one asked for,
    // out stays empty.
    if (cached != nullptr && !reload) {
        if (cached->value.tag == tag) out = cached->value.data;
        return;
    }
    // The first source that holds a readable record of the tag wins; a damaged or foreign file
    // passes the turn, so that it never hides the embedded default.
    bool found = false;
    // readFileRecord leaves out empty on failure, so each later source starts from nothing.
    for (const CString* folder : {&mMainFolder, &mFallbackFolder, &mBundleSideFolder})
        if (!found && !folder->isEmpty()) found = readFileRecord(CString(*folder).append(name), out, tag);
    if (!found) found = readEmbeddedRecord(name, out, tag);
    if (found) {
        CAppDataItem& item = mCache.findOrAdd(id)->value;
        item.tag = tag;
        item.data = out;
    } else if (cached != nullptr && cached->value.tag == tag) {
        // When a reload finds nothing readable, the cached bytes of the same tag are still
        // returned, for example a change kept only for the session.
        out = cached->value.data;
    }
}

// --- writing ---

void CAppData::writeFile(const CString& name, const CByteBuffer& data, std::uint32_t tag) {
    const CString path = CString(mMainFolder).append(name);
    // rewrite runs the callback to write the record and returns its error, or one of its own.
    CError* err = CFileWriter::rewrite(path, [&](CFileWriter& file) { return file.writeCompressedData(data, tag); });
    if (err != nullptr) {
        logLine("Application data: could not save ", path);
        reportError(err);
    }
}

void CAppData::write(const CString& name, const CByteBuffer& data, const void* sender, std::uint32_t tag) {
    if (!isValidItemName(name)) return;
    std::int64_t id = 0;
    {
        std::lock_guard lock(mLock);
        ensureFolders();
        // The main folder is created once, on the first write; if that fails, every later write of
        // the session only updates the cache.
        if (!mCreationTried) {
            mCreationTried = true;
            mWritable = CSystem::createFolders(mMainFolder);
            if (!mWritable) logLine("Application data: changes are kept for this session only; cannot create ", mMainFolder);
        }
        id = nameIdLocked(name);
        // The cache is updated before saving, so a later read returns these bytes even when the
        // file could not be written.
        CAppDataItem& item = mCache.findOrAdd(id)->value;
        item.tag = tag;
        item.data = data;
        if (mWritable) writeFile(name, data, tag);
    }
    // Every listener hears of the change, also when it could not be saved: the cache holds it
    // for the rest of the session.
    const CUpdateRecord record{sender, id};
    // Runs after mLock is released, so a listener can call read or getNameId, which take the lock.
    notifyUpdate(&record);
}

// --- inspection ---

CString CAppData::mainFolder() {
    // Before the first read or write the folders are not set up yet and this returns an empty
    // path; the same holds for the two getters below.
    std::lock_guard lock(mLock);
    return mMainFolder;
}

CString CAppData::fallbackFolder() {
    std::lock_guard lock(mLock);
    return mFallbackFolder;
}

CString CAppData::bundleSideFolder() {
    std::lock_guard lock(mLock);
    return mBundleSideFolder;
}

void CAppData::resetForTest() {
    // The next read or write sets up the folders and tries folder creation again; ids restart at
    // 1, so an id handed out earlier may now stand for another name.
    std::lock_guard lock(mLock);
    mMainFolder = CString();
    mFallbackFolder = CString();
    mBundleSideFolder = CString();
    mFoldersReady = false;
    mCreationTried = false;
    mWritable = false;
    mLastId = 0;
    mNameIds.clear();
    mCache.clear();
}

} // namespace tal
