// Numeric resource ids of the installer executable. Shared by the resource scripts and
// the code that extracts the resources, so it holds preprocessor definitions only.
#pragma once

#define IDI_PROGRAM_ICON 107

// Window images, resource type "PNG".
#define IDR_PNG_BG 135
#define IDR_PNG_BTN_CLOSE 140
#define IDR_PNG_BTN_MIN 141
#define IDR_PNG_TRACK_LEFT 142
#define IDR_PNG_TRACK_MIDDLE 143
#define IDR_PNG_TRACK_RIGHT 144
#define IDR_PNG_FILL_LEFT 145
#define IDR_PNG_FILL_MIDDLE 146
#define IDR_PNG_FILL_RIGHT 147
#define IDR_PNG_SHADOW 148

// The public root certificate imported once when a package's signature test fails,
// resource type "CERT" (DER, made by the build from the distribution's CA bundle).
#define IDR_CERT_ROOT_CA 151
