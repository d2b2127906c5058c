// The one way a shown document may obtain a resource (a picture). Documents
// only hold references; whoever displays one asks a gate for the bytes. The
// mail's gate serves "cid:" sources from the mail's own parts and, once
// allowed, http and https pictures through the picture retriever; the one
// built-in source names the program's own banner picture (the welcome mail
// shows it); every other source (file:, data:, relative names, other
// schemes) yields nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "text/TextUtils.h"

namespace velmor::body {

enum class ResourceKind { MailPart, Remote, BuiltIn, Refused };

// The source, exactly as written, that names the program's banner picture.
inline constexpr std::string_view kBannerSource = "[!@#WLCMFUL$&^]";

// cid: is a part of the mail; http: and https: are remote; the banner's
// source is built in; anything else is refused.
inline ResourceKind ClassifyResource(std::string_view source) {
  if (source == kBannerSource) return ResourceKind::BuiltIn;
  if (StartsWithNoCase(source, "cid:") && source.size() > 4) return ResourceKind::MailPart;
  if ((StartsWithNoCase(source, "http://") && source.size() > 7) ||
      (StartsWithNoCase(source, "https://") && source.size() > 8))
    return ResourceKind::Remote;
  return ResourceKind::Refused;
}

class IResourceGate {
 public:
  virtual ~IResourceGate() = default;
  // The bytes of the resource named `source`, or nothing.
  virtual std::optional<std::string> Request(std::string_view source) = 0;
};

class TMailResourceGate final : public IResourceGate {
 public:
  using TLookup = std::function<std::optional<std::string>(std::string_view)>;

  TLookup MailPart;    // content id (after "cid:") to the part's bytes
  TLookup Retriever;   // the picture retriever for http and https sources
  bool AllowRemote = false;  // the user asked for server pictures

  std::optional<std::string> Request(std::string_view source) override {
    ++requests_;
    std::optional<std::string> bytes;
    switch (ClassifyResource(source)) {
      case ResourceKind::MailPart:
        if (MailPart) bytes = MailPart(source.substr(4));
        break;
      case ResourceKind::Remote:
        if (AllowRemote && Retriever) {
          ++remote_;
          bytes = Retriever(source);
        }
        break;
      case ResourceKind::BuiltIn:  // drawn by the window, never bytes from anywhere
      case ResourceKind::Refused:
        break;
    }
    if (bytes) ++served_;
    return bytes;
  }

  size_t Requests() const { return requests_; }  // every request, refused or not
  size_t Served() const { return served_; }      // requests that returned bytes
  size_t RemoteFetches() const { return remote_; }  // requests handed to the retriever

 private:
  size_t requests_ = 0, served_ = 0, remote_ = 0;
};

}  // namespace velmor::body
