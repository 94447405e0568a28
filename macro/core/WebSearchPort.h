#pragma once
// What the dialogs need of the web search module: the server location the user chose, the
// defaults page of a Quorvex server, and the hand-over of a finished query file to a browser
// window on the search form. The location rules are those of the module's settings ("QuorvexURLOption",
// the machine-wide "QuorvexURL"); the hand-over is the module's own.
#include <cstdint>
#include <string>

namespace macro::WebSearchPort {

// 0 Quorvex on this computer, 1 intranet Quorvex, 2 the public site, 3 Protein Prospector.
inline constexpr std::int32_t kProteinProspector = 3;

// The machine-wide "QuorvexURL" is present and not empty.
bool IsQuorvexOnThisComputer();
// The stored "QuorvexURLOption" as a number; when empty, 0 with Quorvex on this computer, else 2.
// A text that is not a number is the conversion's error.
std::int32_t GetWebSearchLocation();
// Every location but Protein Prospector is a Quorvex server.
bool IsQuorvexLocation(std::int32_t location);
// The address of the defaults page of a Quorvex location (MacroError 1 "Cannot get Quorvex
// options URL." for Protein Prospector).
std::string GetQuorvexOptionsURL(std::int32_t location, const std::string& intranetAddress);
// Opens a browser window on the search form with the title and the query file filled in; raises
// an error when that cannot be done.
void OpenExplorerWindow(const std::string& title, const std::string& queryFile, bool isMSMSSearch);

}  // namespace macro::WebSearchPort
