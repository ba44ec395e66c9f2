/*
 * Reads each child's result file back into a SetResult and prints all sets together as one report.
 * readResult turns the "op", "mem", "diag", "load" and "header" lines into fields. report then
 * makes one pass over the results for each table: ratios, start-up cost, the window's breakdown,
 * peak memory and header growth. Series are found by their "group name" key through
 * SetResult::times. A missing or empty series skips its row instead of stopping the report.
 */
#include "report.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bench_driver.h"
#include "wine_system.h"

namespace qav::winbench {

using qav::bench::median;
using qav::bench::spread;

// A missing file ends the run through die. A line matching no prefix is ignored, and any field no
// line sets keeps its zero default.
SetResult readResult(const u16string& path, const std::string& label) {
  SetResult r;
  r.label = label;
  FILE* f = _wfopen(W(path), L"r");
  if (!f) qav::bench::die("no result in " + ascii(path));
  char line[1024];
  while (std::fgets(line, sizeof line, f)) {
    char group[32], name[32];
    int used = 0;
    // %31s keeps each word within its 32-byte buffer. %n is not counted in sscanf's result, so the
    // check for 2 still holds, and it records where the times begin.
    if (std::sscanf(line, "op %31s %31s%n", group, name, &used) == 2) {
      std::vector<double> v;
      const char* p = line + used;
      double t;
      int k;
      // Each pass reads one number and moves p past the k characters it consumed, leading spaces
      // included. The loop stops at the line's end or the first non-number, so "op pack loop 1.5
      // 2.0" gives {1.5, 2.0}.
      while (std::sscanf(p, " %lf%n", &t, &k) == 1) {
        v.push_back(t);
        p += k;
      }
      // The key joins the two words with one space, e.g. "pack loop", which is the form report
      // looks up.
      r.ops.push_back({std::string(group) + " " + name, v});
    } else if (std::strncmp(line, "mem ", 4) == 0) {
      // The count is not checked, so a short line leaves its later fields at zero. A zero
      // exePeakWs is what hides the qav.exe figures below.
      std::sscanf(line + 4, "%lf %lf %lf %lf %lf %lf", &r.memBeforeWs, &r.memBeforePrivate,
                  &r.peakWs, &r.peakPrivate, &r.exePeakWs, &r.exePrivate);
    } else if (std::sscanf(line, "diag %31s", group) == 1) {
      // Any group other than "pack" lands in slot 1, the restore slot.
      SetResult::Diagnosis& d = r.diag[std::strcmp(group, "pack") == 0 ? 0 : 1];
      // The numbers are read from just past "diag ", the group and one more character. have is
      // true only when all three parse.
      d.have = std::sscanf(line + 5 + std::strlen(group), "%lf %lf %lf", &d.engine, &d.procs,
                           &d.fixed) == 3;
    } else if (std::strncmp(line, "load ", 5) == 0) {
      // The rest of the line is kept as text, with trailing '\n' and '\r' stripped, so both line
      // endings print cleanly.
      r.load = line + 5;
      while (!r.load.empty() && (r.load.back() == '\n' || r.load.back() == '\r')) r.load.pop_back();
    } else if (std::strncmp(line, "header ", 7) == 0) {
      // The header table below is printed only when all eight fields parsed.
      r.haveHeader = std::sscanf(line + 7, "%u %u %lf %lf %lf %lf %lf %lf", &r.half, &r.full,
                                 &r.fileHalf, &r.fileFull, &r.memHalf, &r.memFull,
                                 &r.fileSpread, &r.memSpread) == 8;
    }
  }
  std::fclose(f);
  return r;
}

void report(const std::vector<SetResult>& results) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  say("\n== qav under wine against a plain Win32 copy loop (512 KiB ReadFile/WriteFile) on the "
      "same files, in the same run (%u processors)\n",
      static_cast<unsigned>(system.dwNumberOfProcessors));
  say("wall time, warm cache; ratio = qav throughput / loop throughput = loop time / qav time "
      "(target >= 0.90):\n  of medians = median loop / median qav; paired = median over the "
      "rounds of loop / qav within the round;\n  best = fastest loop / fastest qav; spread = "
      "(slowest - fastest) / median of the runs, the noise\n");
  say("%-26s %-7s %-17s %4s %8s %8s %7s %7s %6s %7s  %s\n", "set", "", "qav", "runs", "loop s",
      "qav s", "medians", "paired", "best", "spread", "load average at start -> end");
  // compare supplies both medians and the three ratios. The runs column counts the measured
  // series, not the baseline.
  const auto printRow = [](const std::string& label, const char* group, const char* shown,
                           const std::vector<double>& base, const std::vector<double>& measured,
                           const std::string& load) {
    const qav::bench::Comparison c = qav::bench::compare(base, measured);
    char spreads[24];
    // Both spreads are shown as whole percentages, baseline first; spreads of 0.031 and 0.12 print
    // "3/12%".
    std::snprintf(spreads, sizeof spreads, "%.0f/%.0f%%", spread(base) * 100, spread(measured) * 100);
    say("%-26s %-7s %-17s %4u %8.3f %8.3f %7.2f %7.2f %6.2f %7s  %s\n", label.c_str(), group, shown,
        static_cast<unsigned>(measured.size()), c.base, c.measured, c.ratio, c.paired, c.best,
        spreads, load.c_str());
  };
  // Each measured name is divided by its baseline. exe is paired with loopexe, so both sides
  // include a program's start and end.
  const struct {
    const char *name, *baseline, *shown;
  } rows[] = {{"again", "loop", "loop (control)"},
              {"window", "loop", "window"},
              {"engine", "loop", "engine alone"},
              {"exe", "loopexe", "qav.exe/loop.exe"}};
  for (const SetResult& r : results) {
    // The load average goes only on a set's first printed row, so it appears once per set.
    bool first = true;
    for (const char* group : {"pack", "restore"}) {
      for (const auto& row : rows) {
        const std::vector<double>* q = r.times(std::string(group) + " " + row.name);
        const std::vector<double>* b = r.times(std::string(group) + " " + row.baseline);
        // A group filtered out, or programs never run, leaves series missing or empty; those rows
        // are skipped.
        if (!q || !b || q->empty() || b->empty()) continue;
        printRow(r.label, group, row.shown, *b, *q, first ? r.load : "");
        first = false;
      }
    }
  }
  // Throughput is a rate: per round, each program's time for the set less its
  // time for one empty file in the same round leaves the copy, whatever
  // starting and ending the program costs.
  for (const SetResult& r : results) {
    const std::vector<double>*exe = r.times("restore exe"), *loop = r.times("restore loopexe"),
          *exeStart = r.times("restore exestart"), *loopStart = r.times("restore loopstart");
    if (!exe || !loop || !exeStart || !loopStart) continue;
    std::vector<double> q, b;
    // Rounds are paired by index up to the shortest series. For example, exe 2.40 s with exestart
    // 0.40 s, and loopexe 2.10 s with loopstart 0.10 s, give q 2.00 and b 2.00 for that round.
    for (size_t i = 0; i < std::min({exe->size(), loop->size(), exeStart->size(), loopStart->size()}); ++i) {
      q.push_back((*exe)[i] - (*exeStart)[i]);
      b.push_back((*loop)[i] - (*loopStart)[i]);
    }
    if (!q.empty()) printRow(r.label, "restore", "qav.exe-start", b, q, "");
  }
  say("(loop (control) = the same loop again with a buffer of its own: identical code, so its distance from 1.00\n"
      " is what the run's noise does to a ratio; restoring, only for small sets)\n");
  say("(window = the main window's 設定檔案資料 + 存成集裝檔, or 還原檔案 into a new folder; "
      "engine alone = the file list\n and the core engine without the window (restoring only for "
      "small sets); qav.exe = the program restoring from\n its command line, start to end, against "
      "loop.exe, the restore's loop as a program started the same way; qav.exe-start = the same\n"
      " less, in each round, each program's run on one empty file: the copy's throughput without the fixed cost below)\n");
  // What each program costs beyond its copy; a set's copy takes that much less
  // than its time above.
  for (const SetResult& r : results) {
    const std::vector<double>*exe = r.times("restore exestart"), *loop = r.times("restore loopstart");
    // Only sets with both start-up series print a start-up line.
    if (!exe || !loop || exe->empty() || loop->empty()) continue;
    say("start, restore of one empty file and end, fastest / median of %u: qav.exe %.3f / %.3f s, "
        "loop.exe %.3f / %.3f s (with the %s)\n",
        static_cast<unsigned>(exe->size()), *std::min_element(exe->begin(), exe->end()),
        median(*exe), *std::min_element(loop->begin(), loop->end()), median(*loop),
        r.label.c_str());
  }

  say("\nwhere the window's time goes, s: engine = the file list and the core alone (median, "
      "or one run); procs = inside the window's\nprocedures (captions, bars, paints); fixed = the "
      "window's cost for one empty file; rest = the window's yields and what\nthe runs' noise "
      "leaves\n");
  say("%-26s %-7s %8s %8s %8s %8s %8s\n", "set", "", "window", "engine", "procs", "fixed", "rest");
  for (const SetResult& r : results) {
    for (int g = 0; g < 2; ++g) {
      const SetResult::Diagnosis& d = r.diag[g];
      // The window series is picked to match diag slot g: 0 for pack, 1 for restore.
      const std::vector<double>* w = r.times(g == 0 ? "pack window" : "restore window");
      if (!d.have || !w) continue;
      const double window = median(*w);
      // rest is the window's median less the three parts. For example, window 5.0, engine 4.2,
      // procs 0.3 and fixed 0.1 leave 0.4.
      say("%-26s %-7s %8.3f %8.3f %8.3f %8.3f %8.3f\n", r.label.c_str(),
          g == 0 ? "pack" : "restore", window, d.engine, d.procs, d.fixed,
          window - d.engine - d.procs - d.fixed);
    }
  }

  say("\npeak memory, MiB (target < 64): the window's process = working set peak (the kernel's "
      "high-water mark) / private bytes peak\n (sampled every 10 ms during an untimed pack and restore); "
      "qav.exe = the same for the program restoring the set\n");
  for (const SetResult& r : results) {
    say("%-26s window's process %5.1f / %5.1f (%.1f / %.1f before the first operation)",
        r.label.c_str(), r.peakWs, r.peakPrivate, r.memBeforeWs, r.memBeforePrivate);
    // The qav.exe pair prints only when its peak working set is above zero.
    if (r.exePeakWs > 0) say("   qav.exe %5.1f / %5.1f", r.exePeakWs, r.exePrivate);
    // The verdict checks only the larger of the two working-set peaks. For example, 58.2 and 70.1
    // give 70.1, which prints "not under 64"; private bytes are not compared.
    say("%s\n", std::max(r.peakWs, r.exePeakWs) < 64 ? "" : "   not under 64");
  }
  for (const SetResult& r : results)
    if (r.haveHeader) {
      say("\nheader build and write, median of 7 (double the entries should take about double "
          "the time):\n");
      // A ratio near 2.00 between the full and half counts means the cost grows in step with the
      // entries.
      say("  as qav does it (設定檔案資料 over the files + the record written to a file): %u "
          "entries %.2f ms, %u entries %.2f ms, ratio %.2f (spread %.0f%%)\n",
          r.half, r.fileHalf * 1e3, r.full, r.fileFull * 1e3, r.fileFull / r.fileHalf,
          r.fileSpread * 100);
      say("  the core alone (appendEntry + writeHeader in memory): %u entries %.2f ms, %u "
          "entries %.2f ms, ratio %.2f (spread %.0f%%)\n",
          r.half, r.memHalf * 1e3, r.full, r.memFull * 1e3, r.memFull / r.memHalf,
          r.memSpread * 100);
    }
}

}  // namespace qav::winbench
