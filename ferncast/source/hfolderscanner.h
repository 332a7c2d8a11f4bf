// HFolderScanner: collects the files and folders under a list of roots.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "hstring.h"

// One file or folder found.
struct HScanEntry {
    HString mstr_path;          // full path
    HString mstr_name;          // name within its folder
    int64_t mi_last_write = 0;  // calendar seconds
    int64_t mi_creation = 0;    // calendar seconds
    int64_t mi_size = 0;        // bytes; 0 for folders
    bool mb_folder = false;
};

class HFolderScanner {
public:
    static constexpr int kCancelled = 1001;

    // Adds the roots of a text holding one or more, separated by "|"; each is stripped of
    // blanks, tabs, CR and LF and empty ones are dropped.
    void AddRoots(const HString& text);

    // Scans every root in order: 0, or kCancelled when mb_cancelled was set (the scan stops
    // at the next entry; what was found so far stays in mvt_entries).
    //  - A root that is an existing file is one entry (unless excluded).
    //  - Any other root is a folder: "root\*" is listed; a root holding "*" or "?" is itself
    //    the search pattern, its folder part the base.
    //  - A found path is excluded when its full path or its name equals an excluded name
    //    (ignoring case), or either matches an excluded pattern ("*" and "?" wildcards,
    //    ignoring case).
    //  - Folders are reported when not excluded and, with mb_recursive, scanned in turn with
    //    the same pattern; links to folders are reported but not entered. Files are reported
    //    when not excluded and mb_folders_only is not set.
    int Scan();

    bool mb_recursive = false;
    bool mb_folders_only = false;
    std::atomic<bool> mb_cancelled{false};   // may be set from another thread
    std::vector<HString> mvt_roots;
    std::vector<HString> mvt_excluded_names;
    std::vector<HString> mvt_excluded_patterns;
    std::vector<HScanEntry> mvt_entries;     // the result, in scan order

private:
    bool Excluded(const HString& path, const HString& name) const;
    int ScanFolder(const HString& base, const HString& pattern);
};
