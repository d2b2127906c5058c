// A parsed Internet message as the mail store and the analyzer take it.
#pragma once

#include "mime/BodyLines.h"
#include "text/TextUtils.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmor {

// Format codes shared by the store, the interpreter, the builder and the preview.
enum : int32_t { FormatPlain = 0, FormatEnriched = 1, FormatHtml = 2, FormatFlowed = 3 };
// Priority codes.
enum : int32_t { PriorityNormal = 0, PriorityHigh = 1, PriorityLow = 2 };

struct TITMsgAttachment {
  std::string ContentID;  // the part's Content-ID (see TITMsgInterpreter), else FileName
  std::string FileName;   // a plain, safe file name; never empty
  std::string Data;       // the decoded bytes, as they are (no charset conversion)
};

// Every text field is UTF-8 and holds no CR, LF or NUL, except Headers (the
// raw lines as received) and Body lines (which may hold other control bytes
// of the message, but never LF).
struct TITMsg {
  TStringList Headers;  // header lines as received, up to the first empty line
  TBodyLines Body;      // the decoded lines of the chosen text part(s)
  TDateTime Date = 0;   // Date field as local time; 0 without a Date field
  std::string Subject;  // decoded; later steps may change it (keyword removal)
  std::string To;       // decoded, comments removed
  std::string From;
  std::string CC;
  int32_t Priority = PriorityNormal;
  int32_t Format = FormatPlain;
  bool IsMime = false;  // "MIME-Version: 1.0" was seen
  std::string ContentType = "text/plain; charset=us-ascii";
  std::string ContentTransferEncoding = "7bit";
  std::string ContentDisposition = "inline";
  std::string ContentDescription;
  std::vector<TITMsgAttachment> Attachments;  // in the order their parts end
  bool Expunged = false;       // X-Mozilla-Status has bit 0x0008
  std::string ThreadSubject;   // the decoded Subject, never changed
};

}  // namespace velmor
