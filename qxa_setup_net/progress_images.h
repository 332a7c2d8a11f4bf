// The progress window's images: which resource goes to which file, and their extraction
// from the program file into the temporary folder, where the window loads them from.
#pragma once

#include "hstring.h"

enum ProgressImageIndex {
  kImageBackground,
  kImageShadow,
  kImageTrackLeft,
  kImageTrackMiddle,
  kImageTrackRight,
  kImageFillLeft,
  kImageFillMiddle,
  kImageFillRight,
  kImageClose,
  kImageMinimise,
  kProgressImageCount
};

// One image of the window: its resource id (type "PNG") and the file it is extracted to.
struct ProgressImageFile {
  ProgressImageIndex index;
  int resource_id;
  const char16_t* file_name;
};
extern const ProgressImageFile kProgressImageFiles[kProgressImageCount];

inline constexpr char16_t kProgressImageType[] = u"PNG";
// A customisation may carry its own background in this section; it replaces "bg.png".
inline constexpr char16_t kCustomBackgroundSection[] = u"qxa.bg";
inline constexpr char16_t kCustomBackgroundFile[] = u"InstBgCustom.png";

// Prepares the folder (with a trailing separator) for loading: deletes a leftover custom
// background, writes section "qxa.bg" of the program file to it when the section exists,
// and writes the ten image resources to their files. Failures leave the file missing, and
// the window then draws without that image. Returns how many resources were written.
int ExtractProgressImages(const HString& exe_path, const HString& folder);
