/*
 * Implements HFolderScanner. Scan walks mvt_roots in order and turns each root into either one
 * file entry or a folder listing. ScanFolder lists one folder through hfilesys::ListFolder and
 * recurses into subfolders. Both paths test Excluded before appending to mvt_entries and check
 * mb_cancelled, passing kCancelled back up the recursion at once.
 */
#include "hfolderscanner.h"

#include "hfile.h"
#include "hfilesys.h"

void HFolderScanner::AddRoots(const HString& text) {
    for (const HString& root : text.SplitAnyStripped(HString(u"|"))) mvt_roots.push_back(root);
}

bool HFolderScanner::Excluded(const HString& path, const HString& name) const {
    for (const HString& ex : mvt_excluded_names) {
        // Each name is compared against both the full path and the bare name. So "SKIP" removes a
        // folder named skip at any depth, while a pattern like "*\sub\deep" can only match full
        // paths.
        if (path.EqualsNoCase(ex) || name.EqualsNoCase(ex)) return true;
    }
    for (const HString& pattern : mvt_excluded_patterns) {
        if (path.MatchWildcard(pattern) || name.MatchWildcard(pattern)) return true;
    }
    return false;
}

int HFolderScanner::ScanFolder(const HString& base, const HString& pattern) {
    std::vector<hfilesys::FolderEntry> found;
    // The long-path prefix is used only for the listing call; entry paths are built from the
    // unprefixed base.
    hfilesys::ListFolder(HFile::WithLongPathPrefix(base), pattern, found);
    for (const hfilesys::FolderEntry& f : found) {
        // Checked once per entry, so nothing more is appended after cancellation.
        if (mb_cancelled) return kCancelled;
        HScanEntry e;
        e.mstr_path = base + HString(u"\\") + f.mstr_name;
        e.mstr_name = f.mstr_name;
        e.mi_last_write = f.mi_last_write;
        e.mi_creation = f.mi_creation;
        e.mi_size = f.attrs.mb_folder ? 0 : f.attrs.mi_size;
        e.mb_folder = f.attrs.mb_folder;
        // An excluded folder is neither reported nor entered, so its whole subtree is skipped.
        if (Excluded(e.mstr_path, e.mstr_name)) continue;
        if (e.mb_folder) {
            // Folder links are reported but not entered, so a link to an ancestor cannot recurse
            // without end.
            const bool enter = mb_recursive && !f.attrs.mb_link;
            // The path is copied because e is moved into the vector on the next line.
            const HString path = e.mstr_path;
            // A folder is appended before its contents, so parents precede their children in scan
            // order.
            mvt_entries.push_back(std::move(e));
            if (enter && ScanFolder(path, pattern) == kCancelled) return kCancelled;
        } else if (!mb_folders_only) {
            mvt_entries.push_back(std::move(e));
        }
    }
    return 0;
}

int HFolderScanner::Scan() {
    for (const HString& raw : mvt_roots) {
        if (mb_cancelled) return kCancelled;
        HString root = HFile::NormalizePath(raw);
        // Drops a trailing "\" so joining with "\" does not double it; a root of length 1 is kept
        // whole.
        if (root.Length() > 1 && root.EndsWith(HString(u"\\"))) root.RemoveLast(1);
        const bool wildcard = root.Find(u'*') >= 0 || root.Find(u'?') >= 0;
        bool folder = false;
        // Wildcard roots skip the existence check. A missing root falls through to ScanFolder as a
        // folder; the tests show it adds nothing.
        if (!wildcard && HFile::Exists(root, &folder) && !folder) {
            HScanEntry e;
            e.mstr_path = root;
            e.mstr_name = root.FileName();
            if (Excluded(e.mstr_path, e.mstr_name)) continue;
            // File roots are dropped under mb_folders_only only after the exclusion check.
            if (mb_folders_only) continue;
            HFile::FileTimes t;
            HFile::GetFileTimes(root, t);
            e.mi_last_write = t.mi_last_write;
            e.mi_creation = t.mi_creation;
            e.mi_size = HFile::GetSize(root);
            mvt_entries.push_back(std::move(e));
            continue;
        }
        // For example, root "C:\x\*.txt" lists "C:\x" with pattern "*.txt", and a bare "*.txt"
        // lists ".".
        const HString base = wildcard ? (root.Folder().IsEmpty() ? HString(u".") : root.Folder()) : root;
        const int rc = ScanFolder(base, wildcard ? root.FileName() : HString(u"*"));
        // Any other return from ScanFolder is 0, so the loop moves on to the next root.
        if (rc == kCancelled) return rc;
    }
    return 0;
}
