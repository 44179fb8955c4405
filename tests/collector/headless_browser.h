// Headless Chromium (Debian's chromium) loading a page and giving the DOM it rendered.
#ifndef NVSE_TESTS_COLLECTOR_HEADLESS_BROWSER_H_
#define NVSE_TESTS_COLLECTOR_HEADLESS_BROWSER_H_

#include <filesystem>
#include <string>

namespace nvse::test {

// The browser's program, or empty when it is not installed.
std::string BrowserProgram();

// The serialized DOM after loading url (user and password go into the URL); profile is a
// folder for the browser's own files.
std::string RenderedDom(const std::string& url, const std::filesystem::path& profile);

// Saves a screenshot of url to png.
bool Screenshot(const std::string& url, const std::filesystem::path& profile,
                const std::filesystem::path& png);

// origin (http://host:port) with user:password@ put in, both percent-encoded.
std::string WithCredentials(const std::string& origin, const std::string& user,
                            const std::string& password);

}  // namespace nvse::test

#endif  // NVSE_TESTS_COLLECTOR_HEADLESS_BROWSER_H_
