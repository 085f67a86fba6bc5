// The maker's web site.
#pragma once

#include <string>

// The site's address without a trailing "/": the value of the environment variable
// QELZARNIK_SITE when it is set and not empty, else "http://www.example.com".
// Its pages are this followed by their path ("/" for the home page).
std::string MakerSite();
