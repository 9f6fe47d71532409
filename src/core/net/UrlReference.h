#pragma once
// Resolving a URL reference found in a document against the document's own
// URL, by the rules of RFC 3986 (section 5.2).

#include <string>
#include <string_view>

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
// `url` in the form a browser sends it: white space and control characters
// at either end removed, tabs and line breaks inside dropped, and after the
// host every byte that may not stand in a URL percent-encoded ("%20" for a
// blank, the UTF-8 bytes of a letter such as "é" as "%C3%A9", also '"', '<',
// '>', '\\', '^', '`', '{', '|', '}' and a '%' that does not begin a "%xx").
// Existing "%xx", reserved characters ("/?#[]@!$&'()*+,;=:") and the host
// stay as they are. A URL that needs none of this is returned unchanged.
std::string UrlForRequest(std::string_view url);

} // namespace tessarine
