/*
 * Passes a finished query file on to the browser search, or to a recorder with the same three
 * arguments while one is set.
 */
#include "macro/core/WebSearchPort.h"

#include "macro/core/QuorvexWebSearch.h"

namespace macro::WebSearchPort {
namespace {

HandOver& handOverForTesting() {
  static HandOver handOver;
  return handOver;
}

}  // namespace

void setHandOverForTesting(HandOver handOver) { handOverForTesting() = std::move(handOver); }

void OpenExplorerWindow(const std::string& title, const std::string& queryFile, bool isMSMSSearch) {
  // Works on a copy, so a recorder may replace or clear itself while it runs.
  if (const HandOver handOver = handOverForTesting()) return handOver(title, queryFile, isMSMSSearch);
  QuorvexWebSearch::OpenExplorerWindow(title, queryFile, isMSMSSearch);
}

}  // namespace macro::WebSearchPort
