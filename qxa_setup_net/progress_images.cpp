/*
 * Writes the progress window's images from the program file into a folder. It writes the optional
 * custom background from a PE section first, then every PNG resource in kProgressImageFiles under
 * its own file name. LoadProgressImages reads these same names back from the folder.
 */
#include "qxa_setup_net/progress_images.h"

#include "hfile.h"
#include "hpefile.h"
#include "qxa_setup_net/resources/resource_ids.h"

const ProgressImageFile kProgressImageFiles[kProgressImageCount] = {
    {kImageBackground, IDR_PNG_BG, u"bg.png"},
    {kImageShadow, IDR_PNG_SHADOW, u"shadow.png"},
    {kImageTrackLeft, IDR_PNG_TRACK_LEFT, u"jdt_bg_l.png"},
    {kImageTrackMiddle, IDR_PNG_TRACK_MIDDLE, u"jdt_bg_m.png"},
    {kImageTrackRight, IDR_PNG_TRACK_RIGHT, u"jdt_bg_r.png"},
    {kImageFillLeft, IDR_PNG_FILL_LEFT, u"jdt_l.png"},
    {kImageFillMiddle, IDR_PNG_FILL_MIDDLE, u"jdt_m.png"},
    {kImageFillRight, IDR_PNG_FILL_RIGHT, u"jdt_r.png"},
    {kImageClose, IDR_PNG_BTN_CLOSE, u"btn_close.png"},
    {kImageMinimise, IDR_PNG_BTN_MIN, u"btn_min.png"},
};

int ExtractProgressImages(const HString& exe_path, const HString& folder) {
  // A background left by an earlier run (perhaps of another customisation) must not be used.
  const HString custom = folder + HString(kCustomBackgroundFile);
  HFile::Delete(custom);
  get_file_from_pe_section(HString(kCustomBackgroundSection), custom, exe_path);  // 100: no section, no file

  int written = 0;
  for (const ProgressImageFile& f : kProgressImageFiles) {
    const HString out = folder + HString(f.file_name);
    // Only a return of 0 counts as written. A resource the program lacks leaves its file absent,
    // and the loop carries on with the next one.
    if (ExtractResourceToFile(exe_path, static_cast<uint16_t>(f.resource_id), HResName(kProgressImageType), out) == 0) {
      ++written;
    }
  }
  return written;
}
