// The welcome mail stored on a user's first start.
//
// Its document is an HTML text kept zlib-compressed among the program's
// resources (WelcomeResource.cpp, generated from data/welcome.html); every
// "[@]" in it becomes the user's personal name, and the banner picture is
// the image source kWelcomeBannerSource, which the preview resolves to a
// picture built into the program.
#pragma once

#include <cstddef>
#include <string>

#ifndef VELMOR_SUPPORT_ADDRESS
#define VELMOR_SUPPORT_ADDRESS "support@velmor.example"
#endif

namespace velmor {

extern const unsigned char kWelcomeDocumentZ[];
extern const size_t kWelcomeDocumentZSize;
extern const size_t kWelcomeDocumentSize;

inline constexpr const char* kWelcomeSubject = "Welcome to Velmor !";
inline constexpr const char* kWelcomeBannerSource = "[!@#WLCMFUL$&^]";
inline constexpr const char* kSupportAddress = VELMOR_SUPPORT_ADDRESS;

struct TWelcomeMail {
  std::string subject;  // kWelcomeSubject
  std::string header;   // one "Reply-To:" line naming the support address, ending in CR LF
  std::string text;     // the HTML document (mail format 2)
  int format = 2;
};

// The document as stored, "[@]" still in it. Throws std::runtime_error when
// the resource does not inflate (a broken build).
std::string WelcomeDocument();

// The mail for a user: "[@]" replaced by the trimmed personal name, written
// as HTML text (markup characters escaped, line breaks and other control
// characters dropped) so that a name cannot change the document.
TWelcomeMail BuildWelcomeMail(const std::string& personalName, const std::string& supportAddress = kSupportAddress);

}  // namespace velmor
