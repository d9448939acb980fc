#pragma once

#include "VisualVersionRecord.h"

#include <memory>

namespace Vavavo {

class VisualString;

/// The check for a newer version at activation and the pages the version record names. The record is
/// downloaded into a string the manager owns (the download queue, disposed before the manager, is the
/// only other user of it); the render pass asks isNewerVersionAvailable when the download announced
/// itself, and the keys of the update notice open the pages. A singleton, created on first use and
/// deleted by dispose at every deactivation, so that every activation checks afresh. Host thread only.
class VisualUpdateManager {
public:
    /// Starts the download of the version record, unless the preferences turn the check off, there is
    /// no address, or the canvas is headless (renders and tests never touch the network on their own).
    static void checkForUpdate();
    /// Reads the downloaded record: whether it names a version above the plug-in's own. False without
    /// a record or with an unreadable one.
    static bool isNewerVersionAvailable();
    /// Open the record's information or download page in the user's browser; nothing when the record
    /// has no fit address for it.
    static void openInfoPage();
    static void openDownloadPage();
    /// Deletes the manager and the record. Called after the download queue's dispose.
    static void dispose();

    /// Test seams, compiled into the core but not exported by the plug-in library: the address of the
    /// version record (null restores the maker's), and whether a headless canvas is checked too.
    static void setUpdateInfoURLForTesting(const char* url);
    static void setChecksHeadlessCanvasForTesting(bool checks);

    VisualUpdateManager(const VisualUpdateManager&) = delete;
    VisualUpdateManager& operator=(const VisualUpdateManager&) = delete;

private:
    VisualUpdateManager();
    ~VisualUpdateManager();
    /// The manager, created on first use; null (logged) if it could not be created.
    static VisualUpdateManager* getInstance();
    static void openPage(const std::string& address);

    std::unique_ptr<VisualString> versionRecord;
    VisualVersionRecord record;
};

} // namespace Vavavo
