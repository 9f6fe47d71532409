#pragma once
// Resolving a URL reference found in a document against the document's own
// URL, by the rules of RFC 3986 (section 5.2).

#include <string>

namespace tessarine {

// A reference with a scheme ("http:...") is returned as it stands, and so is
// the empty reference (which names no file of its own). Any other reference
// ("ep.mp3", "../media/ep.mp3", "/ep.mp3", "//host/ep.mp3", "?id=2") is
// resolved against `base`, the URL the document was finally fetched from;
// without a usable base it is returned as it stands.
std::string ResolveUrlReference(const std::string& base, const std::string& reference);

// `url` as it may be shown or printed: a password in its authority
// ("http://alice:secret@host/feed") is replaced by "***" and the user name
// kept ("http://alice:***@host/feed"). Everything else stays as it is; the
// full URL is what the program requests and stores in the settings file.
std::string ShownUrl(const std::string& url);

} // namespace tessarine
