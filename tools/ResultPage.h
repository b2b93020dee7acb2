#ifndef MELLIFLUX_TOOLS_RESULTPAGE_H
#define MELLIFLUX_TOOLS_RESULTPAGE_H

#include <string>
#include <vector>

#include "ResultFiles.h"
#include "RunLog.h"

namespace melliflux {

// resultpage RESULT [LOG] writes RESULT.html: one self-contained page with a
// 3D view of every structure of the result, and, from the run's standard
// output saved to LOG, the search's progress and how the run ended. The page
// carries its scripts, its style and the viewer library inside; the data go
// in as JSON in a script element that does not run, and the page's own
// script builds everything from it as text, so nothing from the files is
// ever read as markup or code.
//
// RESULT may also be given as the result's structure file: RESULT.xyz, or
// rigidopt's RESULT-OPT.xyz (ResultNameOfArgument).
//
// Messages go to standard output, as for the other tools. Exit status 0: the
// page holds everything; 1: the page is written but the log is not a run's
// output, comes from the run of another result, or ends before its closing
// block ("Warning: ..." lines say what is missing, and so does the page);
// 255: no page ("Error: ..." line).

// The logs of a run and of its continuations, oldest first, as one log: the
// last one's report and end, and the progress rows (calculations) of each
// earlier log before the first row of the log after it, so that the plot
// runs across the whole run.
RunLog JoinContinuedLogs(const std::vector<RunLog>& logs);

// The page's data, a JSON object (what page.js reads). Every character that
// could end the script element or start markup ('<', '>', '&') and the line
// separators JavaScript treats as line ends are written as \u escapes, and
// bytes that are not UTF-8 become U+FFFD.
// unit: the unit of the energies that the user gave (--unit), or "" for the
// program's own (PageEnergyUnit).
std::string PageData(const std::string& result, const ResultFiles& files, const RunLog* log,
                     const std::string& logPath, const std::vector<std::string>& notes,
                     const std::string& unit = "");

// The unit shown beside the energies: given, else the one the program of
// kind works in where it is fixed (rigidopt: kJ/mol; isomerscan: Hartree,
// what the external programs of the examples write); "" for atomopt, whose
// energies are in the unit of its force-field parameters.
std::string PageEnergyUnit(ResultKind kind, const std::string& given);

// The note that log comes from the run of another result than result, or ""
// where nothing says so. The log names its result relative to the directory
// the run ran in, and results are moved and copied: the last parts of the
// two names are compared ("runs/au13" and a log of "au13" agree, "au13" and
// a log of "water10" do not). Where the names agree or the log gives none,
// its program is compared with the program whose files result holds
// (filesKind; nullptr where the files do not tell).
std::string ForeignLogNote(const std::string& result, const ResultKind* filesKind,
                           const RunLog& log, const std::string& logPath);

// The whole page: the template with the title, style, viewer library and its
// licences, data and script in place.
std::string PageHtml(const std::string& result, const std::string& data);

// A JSON string literal of text, escaped as PageData describes.
std::string JsonString(const std::string& text);
// Text with the five characters that HTML gives a meaning written as entities.
std::string HtmlEscape(const std::string& text);

// The resultpage program; returns its exit status.
int ResultPageMain(int argc, char* argv[]);

}  // namespace melliflux

#endif
