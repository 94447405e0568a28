#pragma once
// The dialogs' hand-over of a finished query file to the web search (QuorvexWebSearch), with a
// seam for the dialogs' tests: a recorder may take the call in place of the browser.
#include <functional>
#include <string>

namespace macro::WebSearchPort {

// QuorvexWebSearch::OpenExplorerWindow, or the recorder while one is set.
void OpenExplorerWindow(const std::string& title, const std::string& queryFile, bool isMSMSSearch);

// For tests: a function that takes the hand-over in place of the browser (empty: the browser
// again). It may throw, as the browser's failures do.
using HandOver = std::function<void(const std::string& title, const std::string& queryFile, bool isMSMSSearch)>;
void setHandOverForTesting(HandOver handOver);

}  // namespace macro::WebSearchPort
