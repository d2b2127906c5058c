// What a click on a link of a shown mail may do. Only http, https, ftp and
// mailto targets are ever opened (a target without any scheme is taken as a
// web address); every other scheme (file:, javascript:, data:, news:, ...) is
// refused. "#name" scrolls to a named place of the body, a lone "#" to its top.
#pragma once

#include <string>
#include <string_view>

namespace velmor::body {

enum class TLinkAction { None, ScrollTop, ScrollToAnchor, Open };

struct TLinkDecision {
  TLinkAction action = TLinkAction::None;
  std::string target;  // the anchor's name, or the address to open
};

// The action for a clicked link's target (trimmed first). A target with a
// scheme of its own other than http, https, ftp or mailto gives None;
// one without gets "http://" in front.
TLinkDecision DecideLink(std::string_view target);

// The host an address names, lower-cased: of http, https and ftp addresses
// the part after "//" up to the port, path, query or fragment (user
// information dropped); of mailto the domain of the first address; of a text
// like "www.example.org/x" (no scheme, a dot in its first part) that first
// part. Empty when there is none.
std::string LinkHost(std::string_view text);

// True when the shown text of a link names a host (it reads as an address)
// that is not the host of the link's target: "www.bank.example" shown over
// a link to another server. A leading "www." is ignored on both sides.
bool ShownTextNamesOtherHost(std::string_view shownText, std::string_view target);

}  // namespace velmor::body
