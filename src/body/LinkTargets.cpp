#include "body/LinkTargets.h"

#include "text/TextUtils.h"

#include <cctype>

namespace velmor::body {

namespace {

constexpr std::string_view kOpenable[] = {"http://", "https://", "ftp://", "mailto:"};

// The scheme length (up to and including ':') when text begins with one:
// a letter, then letters, digits, '+', '-' or '.', then ':'.
size_t SchemeLength(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
  for (size_t i = 1; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ':') return i + 1;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

std::string WithoutWww(std::string host) {
  if (host.size() > 4 && host.compare(0, 4, "www.") == 0) host.erase(0, 4);
  return host;
}

// A host name: letters, digits, '-' and '.', with at least one dot between
// non-empty labels.
bool LooksLikeHost(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.back() == '.' || host.find('.') == std::string_view::npos)
    return false;
  for (char ch : host) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (!std::isalnum(c) && c != '-' && c != '.') return false;
  }
  // The last label is a name of letters ("v1.2" or "10.0.0.1" are no host names
  // of a shown text; an address of numbers is still compared as it stands).
  const std::string_view last = host.substr(host.rfind('.') + 1);
  bool letters = last.size() >= 2;
  for (char ch : last) letters = letters && std::isalpha(static_cast<unsigned char>(ch));
  bool numeric = true;
  for (char ch : host) numeric = numeric && (std::isdigit(static_cast<unsigned char>(ch)) || ch == '.');
  return letters || numeric;
}

}  // namespace

TLinkDecision DecideLink(std::string_view target) {
  const std::string t = Trim(target);
  if (t.empty()) return {};
  if (t == "#") return {TLinkAction::ScrollTop, {}};
  if (t[0] == '#') return {TLinkAction::ScrollToAnchor, t.substr(1)};
  for (std::string_view scheme : kOpenable)
    if (StartsWithNoCase(t, scheme)) return t.size() > scheme.size() ? TLinkDecision{TLinkAction::Open, t} : TLinkDecision{};
  // "host:port/path" has a scheme-like start but names a host first.
  const size_t scheme = SchemeLength(t);
  if (scheme > 0 && !(scheme < t.size() && std::isdigit(static_cast<unsigned char>(t[scheme])))) return {};
  return {TLinkAction::Open, "http://" + t};
}

std::string LinkHost(std::string_view text) {
  const std::string t = Trim(text);
  std::string_view rest = t;
  if (StartsWithNoCase(rest, "mailto:")) {
    rest.remove_prefix(7);
    const size_t end = rest.find_first_of(",;?");
    rest = rest.substr(0, end);
    const size_t at = rest.rfind('@');
    if (at == std::string_view::npos) return {};
    std::string host = LowerAscii(Trim(rest.substr(at + 1)));
    while (!host.empty() && host.back() == '>') host.pop_back();
    return LooksLikeHost(host) ? host : std::string();
  }
  bool hadScheme = false;
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://"), std::string_view("ftp://")})
    if (StartsWithNoCase(rest, scheme)) {
      rest.remove_prefix(scheme.size());
      hadScheme = true;
      break;
    }
  if (!hadScheme && SchemeLength(rest) > 0 && rest.find("://") != std::string_view::npos) return {};
  rest = rest.substr(0, rest.find_first_of("/?#\\ \t"));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  rest = rest.substr(0, rest.find(':'));
  std::string host = LowerAscii(rest);
  if (!LooksLikeHost(host)) return {};
  // Without a scheme, only a text that reads as an address names a host.
  return host;
}

bool ShownTextNamesOtherHost(std::string_view shownText, std::string_view target) {
  const std::string shown = Trim(shownText);
  if (shown.empty() || shown.find_first_of(" \t") != std::string::npos) return false;
  const std::string shownHost = LinkHost(shown);
  if (shownHost.empty()) return false;
  const std::string targetHost = LinkHost(target);
  return WithoutWww(shownHost) != WithoutWww(targetHost);
}

}  // namespace velmor::body
