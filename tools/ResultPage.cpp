/*
 * Turns the structures of a search result, and optionally its logs, into one HTML page: everything
 * becomes a single JSON text that is put into a template held in the program's assets.
 * ResultPageMain runs the steps in a fixed order: take the option off the arguments, read and join
 * the logs, settle the result name, decide whether the log belongs to it, and then read the
 * structures, because the log influences how they are read. PageData assembles the JSON from the
 * helpers above it, and PageHtml fills the template. Remarks gathered on the way go into the page
 * and to standard output and decide the exit status, while errors end the program through
 * ToolExit.
 */
#include "ResultPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "CodeInfo.h"
#include "IsomerSorting.h"
#include "ResultPageAssets.h"
#include "StructureFile.h"
#include "TextFile.h"
#include "ToolExit.h"

namespace melliflux {

namespace {

// Printed by fputs or as the argument of a %s, never as a format itself, so a percent sign in it
// would need no doubling.
const char* const kHelp =
    "Usage: resultpage [--unit TEXT] RESULT [LOG...]\n"
    "\n"
    "Writes RESULT.html, one page that opens offline in any browser: a 3D view of\n"
    "the global minimum and of every structure in RESULT-LM/ of an atomopt,\n"
    "rigidopt or isomerscan run with the result name RESULT, and, from LOG (the\n"
    "run's standard output saved to a file), the progress of the search, the\n"
    "input summary and how the run ended. RESULT.xyz, and rigidopt's\n"
    "RESULT-OPT.xyz, name the result RESULT too. The logs of a run and of its\n"
    "continuations (--continue), oldest first, give one plot of the whole run.\n"
    "\n"
    "  --unit TEXT  the unit of the energies, shown beside them (default: kJ/mol\n"
    "               for rigidopt, Hartree for isomerscan, none for atomopt, whose\n"
    "               energies are in the unit of its force-field parameters)\n"
    "\n"
    "Exit status: 0 the page is complete; 1 the page is written, but the log is\n"
    "not a run's output, comes from the run of another result or ends before its\n"
    "closing block (the warnings and the page say what is missing); 255 no page\n"
    "(the error is printed).\n";

// "an atomopt", "a rigidopt", "an isomerscan".
std::string WithArticle(const std::string& program) {
  // Only the first letter is looked at, which is enough for the three program names.
  return (program[0] == 'a' || program[0] == 'i' ? "an " : "a ") + program;
}

// Length of the UTF-8 sequence that starts at text[i], or 0 when the bytes
// there are no well-formed sequence (stray continuation byte, overlong form,
// surrogate, beyond U+10FFFF, cut short).
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  // Plain char may be signed, in which case bytes from 0x80 up would be negative and fail every
  // range test below.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xbf;  // range of the second byte
  if (c < 0x80) return 1;
  // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII characters.
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    // After 0xe0 a second byte below 0xa0 would be an overlong form; after 0xed one above 0x9f
    // would be a surrogate (ED A0 80 would be U+D800).
    if (c == 0xe0) low = 0xa0;
    if (c == 0xed) high = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    // After 0xf0 a second byte below 0x90 would encode less than U+10000, and after 0xf4 one above
    // 0x8f would pass U+10FFFF.
    if (c == 0xf0) low = 0x90;
    if (c == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  // This test has to come before the continuation bytes are read, as a sequence may be cut off by
  // the end of the text.
  if (i + n > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
  }
  return n;
}

// JSON has no NaN or infinity, so both become null. Fifteen significant digits keep decimal input
// as it was typed: 0.1 comes out as 0.1, where seventeen digits would give 0.10000000000000001.
std::string JsonNumber(double value, const char* format = "%.15g") {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string JsonStrings(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ",";
    out += JsonString(texts[i]);
  }
  return out + "]";
}

// The flags tell apart two cases that both have a null energy: no energy line gives hasEnergy
// false and failed false, a NaN energy gives true and true. A readable energy gives true, the
// number, and failed false. The coordinates go out as one flat list, three numbers per entry of
// symbols.
std::string StructureJson(const Structure& s) {
  std::string out = "{\"label\":" + JsonString(s.label) + ",\"file\":" + JsonString(s.file) +
                    ",\"index\":" + std::to_string(s.index);
  out += ",\"hasEnergy\":" + std::string(s.hasEnergy ? "true" : "false");
  out += ",\"energy\":" + (s.hasEnergy ? JsonNumber(s.energy) : std::string("null"));
  out += ",\"failed\":" + std::string(s.hasEnergy && std::isnan(s.energy) ? "true" : "false");
  out += ",\"symbols\":" + JsonStrings(s.symbols) + ",\"xyz\":[";
  for (std::size_t i = 0; i < s.coordinates.size(); ++i) {
    if (i > 0) out += ",";
    // Ten significant digits are enough for drawing and keep the page small; 1.23456789012 is
    // written as 1.23456789.
    out += JsonNumber(s.coordinates[i], "%.10g");
  }
  return out + "]}";
}

// Writes one field of all rows as an array. The cast lets integer and real fields share
// JsonNumber, and a value that is not finite still takes its place as null, so that position i
// means the same row in every column.
template <class Row, class Field>
std::string Column(const std::vector<Row>& rows, Field field) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += ",";
    out += JsonNumber(static_cast<double>(field(rows[i])));
  }
  return out + "]";
}

std::string LogJson(const RunLog& log, const std::string& path) {
  std::string out = "{\"file\":" + JsonString(path);
  out += ",\"isRunOutput\":" + std::string(log.isRunOutput ? "true" : "false");
  out += ",\"runs\":" + std::to_string(log.runs);
  out += ",\"program\":" + JsonString(log.program);
  out += ",\"version\":" + JsonString(log.version);
  out += ",\"commandLine\":" + JsonString(log.commandLine);
  out += ",\"startReport\":[";
  // Pairs in an array, not members of an object, keep the order of the report and allow a name to
  // occur twice.
  for (std::size_t i = 0; i < log.startReport.size(); ++i) {
    if (i > 0) out += ",";
    out += "[" + JsonString(log.startReport[i].first) + "," +
           JsonString(log.startReport[i].second) + "]";
  }
  out += "],\"sections\":[";
  for (std::size_t i = 0; i < log.sections.size(); ++i) {
    if (i > 0) out += ",";
    out += "{\"title\":" + JsonString(log.sections[i].title) +
           ",\"lines\":" + JsonStrings(log.sections[i].lines) + "}";
  }
  out += "],\"warnings\":" + JsonStrings(log.warnings);
  const auto& rows = log.rows;
  // The progress goes out by columns, so each key is written once and not once per generation.
  out += ",\"progress\":{\"generation\":" +
         Column(rows, [](const ProgressRow& r) { return r.generation; });
  out += ",\"diversity\":" + Column(rows, [](const ProgressRow& r) { return r.diversity; });
  out += ",\"maxE\":" + Column(rows, [](const ProgressRow& r) { return r.maxE; });
  out += ",\"minE\":" + Column(rows, [](const ProgressRow& r) { return r.minE; });
  out += ",\"byEM\":" + Column(rows, [](const ProgressRow& r) { return r.byEM; });
  out += ",\"byOL\":" + Column(rows, [](const ProgressRow& r) { return r.byOL; });
  out += ",\"bySC\":" + Column(rows, [](const ProgressRow& r) { return r.bySC; }) + "}";
  out += ",\"redeployments\":[";
  for (std::size_t i = 0; i < log.redeployments.size(); ++i) {
    out += (i > 0 ? "," : "") + std::to_string(log.redeployments[i]);
  }
  out += "],\"calculations\":[";
  for (std::size_t i = 0; i < log.calculations.size(); ++i) {
    const CalculationRow& c = log.calculations[i];
    if (i > 0) out += ",";
    out += "{\"index\":" + std::to_string(c.index) + ",\"energy\":" + JsonNumber(c.energy) +
           ",\"seconds\":" + std::to_string(c.seconds) + ",\"state\":" + JsonString(c.state) + "}";
  }
  // A negative number stands for no running calculation; 0 is a valid index and is written as
  // such.
  out += "],\"runningCalculation\":" +
         (log.runningCalculation < 0 ? std::string("null")
                                     : std::to_string(log.runningCalculation));
  // Whatever is neither a normal nor an error end is written as "none", the case for which
  // ResultPageMain adds its note about a missing closing block.
  const char* kind = log.end.kind == RunEnd::Kind::kNormal  ? "normal"
                     : log.end.kind == RunEnd::Kind::kError ? "error"
                                                            : "none";
  out += ",\"end\":{\"kind\":\"" + std::string(kind) + "\",\"time\":" + JsonString(log.end.time) +
         ",\"message\":" + JsonString(log.end.message) +
         ",\"runTime\":" + JsonString(log.end.runTime) + "}";
  return out + "}";
}

// Adds a plain "s" unless n is 1: "0 structures", "1 structure", "2 structures".
std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

// Returns the text as a quoted JSON string that is valid UTF-8 whatever bytes come in, since file
// names and log lines may hold anything. Each pass of the loop handles one whole character, or one
// ill-formed byte.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t n = Utf8Length(text, i);
    // Only one byte is skipped, so that reading picks up again at the next good character: the
    // bytes E2 82 41 give two replacement characters and then "A".
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (n > 1) {
      // U+2028 and U+2029 end a line in older JavaScript string literals.
      if (n == 3 && c == 0xe2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
          (static_cast<unsigned char>(text[i + 2]) & 0xfe) == 0xa8) {
        // The two separators are the bytes E2 80 A8 and E2 80 A9, which differ in the last bit
        // only; the mask 0xfe above matches both.
        out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
      } else {
        out.append(text, i, n);
      }
      i += n;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == '&') {
          // The escape takes six characters and the terminating zero, so eight bytes suffice.
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  return out + "\"";
}

// Works in one pass over the input, so the ampersands it writes are not escaped again. Both kinds
// of quotes are covered, which makes the result fit for attribute values as well as for text.
// Unlike JsonString it passes ill-formed bytes through unchanged.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The unit is a label only: no energy is converted to it. A given text wins over the default of
// the program, and an empty return means that no unit is known.
std::string PageEnergyUnit(ResultKind kind, const std::string& given) {
  if (!given.empty()) return given;
  if (kind == ResultKind::kRigidopt) return "kJ/mol";
  // What the external programs of the examples and the converters write.
  if (kind == ResultKind::kIsomerscan) return "Hartree";
  return "";
}

// The isomer table of an isomerscan result (IsomerSorting with its
// defaults, energies in hartree): structures as their indices in the page's
// list, and a label per structure for the calculation table.
std::string IsomerJson(const ResultFiles& files) {
  if (files.kind != ResultKind::kIsomerscan) return "null";
  // Candidates are kept in the order of files.structures, so an index that SortIsomers returns is
  // also a position in the page's list. That is not the file number: with 0.xyz, 2.xyz and 5.xyz,
  // position 2 is the structure from 5.xyz.
  std::vector<IsomerCandidate> candidates;
  for (const Structure& s : files.structures) {
    // A structure without an energy line is passed on as NaN, just like a failed calculation.
    candidates.push_back({std::to_string(s.index), s.hasEnergy ? s.energy : std::nan(""), false,
                          s.symbols, s.coordinates});
  }
  const IsomerSortOptions options;
  const IsomerSorting sorting = SortIsomers(candidates, options);
  // One label per candidate, filled in by the loops below as they meet each index.
  std::vector<std::string> labels(candidates.size());
  auto list = [](const std::vector<int>& indices) {
    std::string out = "[";
    for (std::size_t k = 0; k < indices.size(); ++k) out += (k > 0 ? "," : "") + std::to_string(indices[k]);
    return out + "]";
  };
  std::string out = "{\"unit\":" + JsonString(options.unit.name) +
                    ",\"kJPerMol\":" + JsonNumber(options.unit.kJPerMol) + ",\"isomers\":[";
  for (std::size_t k = 0; k < sorting.isomers.size(); ++k) {
    const Isomer& isomer = sorting.isomers[k];
    const std::string rank = std::to_string(k + 1);
    // The conversion to std::string is needed here because two string literals cannot be joined
    // with "+".
    out += std::string(k > 0 ? "," : "") + "{\"formula\":" + JsonString(isomer.formula) +
           ",\"energy\":" + JsonNumber(candidates[isomer.Lowest()].energy) +
           ",\"found\":" + std::to_string(isomer.structures.size()) + ",\"conformers\":[";
    for (std::size_t n = 0; n < isomer.conformers.size(); ++n) {
      const Conformer& c = isomer.conformers[n];
      out += std::string(n > 0 ? "," : "") + "{\"structure\":" + std::to_string(c.structure) +
             ",\"rmsd\":" + JsonNumber(c.rmsd, "%.4f") + ",\"duplicates\":" + list(c.duplicates) +
             "}";
      // The first conformer carries the bare rank. For the second isomer the labels are "2" for
      // its first conformer, "2, duplicate" for a copy of that, "2, conformer 2" for the next and
      // "2, conformer 2, duplicate" for a copy of it.
      labels[c.structure] = n == 0 ? rank : rank + ", conformer " + std::to_string(n + 1);
      for (int d : c.duplicates) {
        labels[d] = rank + (n == 0 ? "" : ", conformer " + std::to_string(n + 1)) + ", duplicate";
      }
    }
    out += "]}";
  }
  out += "],\"fragments\":[";
  for (std::size_t k = 0; k < sorting.fragments.size(); ++k) {
    const FragmentSet& f = sorting.fragments[k];
    // The energy shown is that of the first structure of the set, so a set must hold at least one:
    // front() of an empty vector is undefined.
    out += std::string(k > 0 ? "," : "") + "{\"parts\":" + JsonString(f.parts) +
           ",\"energy\":" + JsonNumber(candidates[f.structures.front()].energy) +
           ",\"structures\":" + list(f.structures) + "}";
    for (int i : f.structures) labels[i] = "fragments " + f.parts;
  }
  for (int i : sorting.failed) labels[i] = "failed";
  return out + "],\"failed\":" + list(sorting.failed) + ",\"labels\":" + JsonStrings(labels) + "}";
}

// Collects everything the page shows into one JSON object. A null log gives "log":null, which is
// different from a log that is no run's output: that one is still written, with isRunOutput false.
// The line breaks lie between JSON values, where they have no meaning, and only keep the
// structures on separate lines.
std::string PageData(const std::string& result, const ResultFiles& files, const RunLog* log,
                     const std::string& logPath, const std::vector<std::string>& notes,
                     const std::string& unit) {
  const std::string version = CodeInfo::GetName() + " " +
                              std::to_string(CodeInfo::GetMajorVersion()) + "." +
                              std::to_string(CodeInfo::GetMinorVersion());
  std::string out = "{\"generator\":" + JsonString("resultpage, " + version);
  out += ",\"viewer\":" + JsonString(assets::kViewerName);
  out += ",\"result\":" + JsonString(result);
  out += ",\"program\":" + JsonString(ResultKindName(files.kind));
  out += ",\"unit\":" + JsonString(PageEnergyUnit(files.kind, unit));
  out += ",\"runningBest\":" +
         (files.runningBest.empty() ? std::string("null") : JsonString(files.runningBest));
  out += ",\"notes\":" + JsonStrings(notes);
  out += ",\"isomers\":" + IsomerJson(files);
  out += ",\"structures\":[";
  for (std::size_t i = 0; i < files.structures.size(); ++i) {
    out += (i > 0 ? ",\n" : "\n") + StructureJson(files.structures[i]);
  }
  out += "],\n\"log\":" + (log != nullptr ? LogJson(*log, logPath) : std::string("null"));
  return out + "}";
}

// Returns the note for a log of another run, or an empty string when it fits or nothing speaks
// against it. ResultPageMain relies on the empty string to let the log's hints through. filesKind
// is null when the files do not tell their program, and the comparison of programs is then left
// out.
std::string ForeignLogNote(const std::string& result, const ResultKind* filesKind,
                           const RunLog& log, const std::string& logPath) {
  if (!log.isRunOutput) return "";
  const std::string run = log.program.empty() ? "a run" : WithArticle(log.program) + " run";
  const std::string tail = ": the page shows it beside structures that are not its own.";
  // Only the last parts of the paths are compared, because the run may have been started in
  // another directory: "runs/au13" in the log fits the argument "/tmp/au13".
  if (!log.resultName.empty() && PathBaseName(log.resultName) != PathBaseName(result)) {
    return "The log [ " + logPath + " ] comes from " + run + " with the result name [ " +
           QuotedExcerpt(log.resultName) + " ], not [ " + result + " ]" + tail;
  }
  // Reached when the names agree or the log gives none; the same name may still have been used by
  // two programs.
  if (filesKind != nullptr && !log.program.empty() && log.program != ResultKindName(*filesKind)) {
    return "The log [ " + logPath + " ] comes from " + run + ", but [ " + result +
           " ] is the result of " + WithArticle(ResultKindName(*filesKind)) + " run" + tail;
  }
  return "";
}

// Copies the template piece by piece, with "at" marking the first character not yet copied. In
// "a@@DATA@@b" the marks stand at 1 and 7: "a" is copied, the data follows, and at becomes 9,
// where "b" begins.
std::string PageHtml(const std::string& result, const std::string& data) {
  const std::string page(assets::kPageTemplate, assets::kPageTemplateSize);
  std::string out;
  std::size_t at = 0;
  // Each marker of the template is replaced once; what goes in is never
  // searched for markers again.
  for (;;) {
    const std::size_t open = page.find("@@", at);
    const std::size_t close = open == std::string::npos ? open : page.find("@@", open + 2);
    // Without a complete pair of marks the loop ends, and the rest, a single mark included, is
    // copied as it is below.
    if (close == std::string::npos) break;
    out.append(page, at, open - at);
    const std::string name = page.substr(open + 2, close - open - 2);
    if (name == "TITLE") {
      out += HtmlEscape(result) + " &#8212; Melliflux result";
    } else if (name == "STYLE") {
      out.append(assets::kPageStyle, assets::kPageStyleSize);
    } else if (name == "LICENCES") {
      out.append(assets::kLibraryLicences, assets::kLibraryLicencesSize);
    } else if (name == "LIBRARY") {
      out.append(assets::kViewerLibrary, assets::kViewerLibrarySize);
    } else if (name == "DATA") {
      // Goes in without HtmlEscape, which would break the JSON; JsonString has already dealt with
      // the characters that matter to HTML.
      out += data;
    } else if (name == "SCRIPT") {
      out.append(assets::kPageScript, assets::kPageScriptSize);
    } else if (name == "ISOMERSCRIPT") {
      out.append(assets::kIsomerScript, assets::kIsomerScriptSize);
    } else {
      // An unknown name stays in the page together with its marks. Its closing mark is passed over
      // too, so it is not taken for the opening of the next marker.
      out.append(page, open, close + 2 - open);
    }
    at = close + 2;
  }
  out.append(page, at, std::string::npos);
  return out;
}

// Expects at least one log, oldest first. The last log supplies everything except rows,
// redeployments and calculations, which are extended backwards, one earlier log at a time.
RunLog JoinContinuedLogs(const std::vector<RunLog>& logs) {
  RunLog joined = logs.back();
  // The decrement inside the condition lets the unsigned index run down to 0 without wrapping: for
  // three logs the body sees k = 1 and then k = 0.
  for (std::size_t k = logs.size() - 1; k-- > 0;) {
    const RunLog& earlier = logs[k];
    // What the later log holds from here on replaces the earlier one's
    // (rows after the checkpoint it continued from, repeated).
    const int fromGeneration =
        joined.rows.empty() ? std::numeric_limits<int>::max() : joined.rows.front().generation;
    // If the earlier log has generations 1 to 500 and the later one starts at 401, rows 1 to 400
    // are kept and the later log's follow. Without later rows the limit is the largest int and the
    // earlier rows stay. This relies on the first row having the lowest generation.
    std::vector<ProgressRow> rows;
    for (const ProgressRow& r : earlier.rows) {
      if (r.generation < fromGeneration) rows.push_back(r);
    }
    rows.insert(rows.end(), joined.rows.begin(), joined.rows.end());
    joined.rows = std::move(rows);
    // Cut at the same generation as the rows. The limit was copied before joined.rows was
    // replaced, so it still refers to the later log.
    std::vector<int> redeployments;
    for (const int g : earlier.redeployments) {
      if (g < fromGeneration) redeployments.push_back(g);
    }
    redeployments.insert(redeployments.end(), joined.redeployments.begin(),
                         joined.redeployments.end());
    joined.redeployments = std::move(redeployments);
    const int fromCalculation = joined.calculations.empty()
                                    ? std::numeric_limits<int>::max()
                                    : joined.calculations.front().index;
    // Calculations have a limit of their own, by index, since a log may hold them without any
    // generation rows.
    std::vector<CalculationRow> calculations;
    for (const CalculationRow& c : earlier.calculations) {
      if (c.index < fromCalculation) calculations.push_back(c);
    }
    calculations.insert(calculations.end(), joined.calculations.begin(),
                        joined.calculations.end());
    joined.calculations = std::move(calculations);
  }
  return joined;
}

namespace {

// Takes "--unit TEXT" (or "--unit=TEXT") off the front of the arguments;
// the text, or "" without the option.
std::string UnitOption(int& argc, char* argv[]) {
  // Changes argc and argv in place, so that the caller finds the result name in argv[1] with or
  // without the option. The option is recognised only as the first argument.
  if (argc < 2) return "";
  const std::string arg = argv[1];
  std::string unit;
  int taken = 0;
  if (arg == "--unit" && argc >= 3) {
    unit = argv[2];
    taken = 2;
  } else if (arg.compare(0, 7, "--unit=") == 0) {
    unit = arg.substr(7);
    taken = 1;
  } else if (arg == "--unit") {
    ToolExit("Error: The option --unit needs a value.\n%s", kHelp);
  } else {
    return "";
  }
  // A label beside numbers: one short line of text.
  const bool printable = std::none_of(unit.begin(), unit.end(), [](unsigned char c) {
    // Taking the byte as unsigned char lets UTF-8 text through, whose bytes would be negative as
    // signed char and count as control characters.
    return c < 0x20 || c == 0x7f;
  });
  // An empty text is refused because the caller reads an empty return as "option not given". The
  // limit counts bytes, not characters.
  if (unit.empty() || unit.size() > 32 || !printable) {
    ToolExit("Error: The option --unit takes a short text (at most 32 bytes, no control "
             "characters), such as \"eV\" or \"kcal/mol\".\n");
  }
  // Moves the remaining arguments over the ones taken. With "--unit eV au13 run.log" argc is 5 and
  // taken is 2: au13 moves to place 1, run.log to place 2, and argc becomes 3.
  for (int k = 1; k + taken < argc; ++k) argv[k] = argv[k + taken];
  argc -= taken;
  return unit;
}

}  // namespace

int ResultPageMain(int argc, char* argv[]) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // Has to come before the checks below, which look at argc and argv[1] as they are after the
  // option is gone.
  const std::string unit = UnitOption(argc, argv);
  if (argc < 2) {
    ToolExit("Error: resultpage takes a result name and, optionally, a log file.\n%s", kHelp);
  }
  // A result whose name begins with a dash can still be given as "./-name".
  if (argv[1][0] == '-') ToolExit("Error: Unknown option [ %s ].\n%s", argv[1], kHelp);
  // The last log is the run's latest part: its report and its end speak.
  const std::string logPath = argc >= 3 ? argv[argc - 1] : "";

  RunLog log;
  if (!logPath.empty()) {
    std::vector<RunLog> logs;
    for (int k = 2; k < argc; ++k) {
      std::string text;
      if (!ReadWholeFile(argv[k], text)) {
        ToolExit("Error: Cannot open log file [ %s ].\n", argv[k]);
      }
      logs.push_back(ReadRunLog(text));
    }
    log = JoinContinuedLogs(logs);
  }
  // Needs the log read first: for an argument like RESULT-OPT.xyz the log's program can decide
  // whether the result is RESULT or RESULT-OPT.
  const std::string result = ResultNameOfArgument(argv[1], log.program);
  ResultKind filesKind = ResultKind::kIsomerscan;
  // When this is false filesKind still holds its initial value, which says nothing about the
  // files; a null pointer is therefore passed on instead.
  const bool kindKnown = KindOfFiles(result, filesKind);
  const std::string foreign =
      ForeignLogNote(result, kindKnown ? &filesKind : nullptr, log, logPath);
  // The log of another run may not steer how the result is read: its
  // running-best file is not this result's.
  ResultHints hints;
  if (foreign.empty()) {
    hints.program = log.program;
    hints.temporaryBase = log.temporaryBase;
  }
  // Ends the program when there is no structure at all or one cannot be read, so no page is
  // written from a partial result.
  const ResultFiles files = ReadResultFiles(result, hints);

  std::vector<std::string> notes;
  if (!logPath.empty() && !log.isRunOutput) {
    notes.push_back("[ " + logPath +
                    " ] is not the output of an atomopt, rigidopt or isomerscan run: the page "
                    "shows the structures only.");
  }
  if (!foreign.empty()) notes.push_back(foreign);
  if (log.isRunOutput && log.end.kind == RunEnd::Kind::kNone) {
    notes.push_back("The log [ " + logPath +
                    " ] ends before the run's closing block (cut off, or the run is still "
                    "going): the page shows what it holds.");
  }
  // After joining, this is the count of the last log alone; continuations given as separate logs
  // do not raise it.
  if (log.runs > 1) {
    notes.push_back("The log [ " + logPath + " ] holds " + std::to_string(log.runs) +
                    " runs: the page shows the last one.");
  }
  // A running-best file is found only through the log's hint, so the log was not judged foreign
  // here. After a normal end the missing result is worth naming, with the file name the program
  // would have used; otherwise the run may simply not be finished.
  if (!files.runningBest.empty() && log.end.kind == RunEnd::Kind::kNormal) {
    const std::string global =
        result + (files.kind == ResultKind::kRigidopt ? "-OPT.xyz" : ".xyz");
    notes.push_back("The run ended normally, but its global minimum [ " + global +
                    " ] is missing: the page shows its best structure so far, [ " +
                    files.runningBest + " ].");
  } else if (!files.runningBest.empty()) {
    notes.push_back("The run has written no global minimum yet: the page shows its best "
                    "structure so far, [ " + files.runningBest + " ].");
  }

  // A log that is no run's output still goes in, so that the page's panels
  // can say so.
  const std::string data =
      PageData(result, files, logPath.empty() ? nullptr : &log, logPath, notes, unit);
  const std::string page = result + ".html";
  // Written before the warnings are printed, so that a failure leaves just the error line on
  // standard output.
  if (!WriteTextFile(page, PageHtml(result, data))) {
    ToolExit("Error: Cannot write the page [ %s ].\n", page.c_str());
  }
  for (const std::string& note : notes) std::printf("Warning: %s\n", note.c_str());
  // Counts of generations and calculations are added only where the log has them, as in "12
  // structures, 500 generations"; they are the counts after joining.
  std::string summary = Plural(files.structures.size(), "structure");
  if (log.isRunOutput && !log.rows.empty()) {
    summary += ", " + Plural(log.rows.size(), "generation");
  }
  if (log.isRunOutput && !log.calculations.empty()) {
    summary += ", " + Plural(log.calculations.size(), "calculation");
  }
  std::printf("Written [ %s ]: %s.\n", page.c_str(), summary.c_str());
  std::fflush(stdout);
  // Each note, whatever its cause, turns the status to 1, so a new kind of note also changes what
  // calling scripts see.
  return notes.empty() ? 0 : 1;
}

}  // namespace melliflux
