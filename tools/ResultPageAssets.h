#ifndef MELLIFLUX_TOOLS_RESULTPAGEASSETS_H
#define MELLIFLUX_TOOLS_RESULTPAGEASSETS_H

#include <cstddef>

// The files resultpage writes into every page, compiled into the program by
// the build (tools/resultpage/EmbedAssets.cmake), so that the program reads
// nothing but the result and the log when it runs. Each array holds the
// file's bytes; the sizes exclude the terminating NUL the build adds.

namespace melliflux::assets {

extern const char kPageTemplate[];  // tools/resultpage/page.html
extern const std::size_t kPageTemplateSize;
extern const char kPageStyle[];  // tools/resultpage/page.css
extern const std::size_t kPageStyleSize;
extern const char kPageScript[];  // tools/resultpage/page.js
extern const std::size_t kPageScriptSize;
extern const char kIsomerScript[];  // tools/resultpage/isomers.js
extern const std::size_t kIsomerScriptSize;
// 3Dmol.js (3Dmol-min.js of the npm package, as published).
extern const char kViewerLibrary[];
extern const std::size_t kViewerLibrarySize;
// One JavaScript comment with the licence of the viewer library and of
// every package bundled into it.
extern const char kLibraryLicences[];
extern const std::size_t kLibraryLicencesSize;
// "3Dmol.js 2.5.5"
extern const char kViewerName[];

}  // namespace melliflux::assets

#endif
