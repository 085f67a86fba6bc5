// Owners of curl handles. Apart from the GLib owners, so that GTK-free code may use them and GLib
// code does not take in curl.
#pragma once

#include <curl/curl.h>

#include "TOwned.h"

using TCurlEasy = TOwned<CURL, curl_easy_cleanup>;
using TCurlList = TOwned<curl_slist, curl_slist_free_all>;
