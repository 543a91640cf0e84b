#pragma once
// The command-line checker's batch (--batch) and merge (--merge-summaries): the articles one after
// another through runChecks, each article's reports and record into the out folder
// (checks/batch_folder.h), the summaries after each article, and progress on a stream.

#include "app/cli_history.h"
#include "app/cli_options.h"
#include "app/cli_run.h"

#include <cstdio>
#include <functional>
#include <stop_token>
#include <string>

struct BatchContext {
    std::string settingsPath;
    RouteMaker routes = standardRoute;
    std::stop_token stop; // Ctrl-C: the article under way is left unrecorded, the run ends
    std::FILE* progress = stderr;
    bool terminal = false;              // the progress stream is a terminal (engine lines kept in place)
    int segmentLength = 38;             // as the runs use it, for the HTML report
    std::function<void()> afterArticle; // after each article's files are written (the cookie file)
    std::string libraryLocation;        // where --add-to-library adds the articles
    CliHistory* history = nullptr;      // where each check is kept and earlier readings come from; none: nowhere
};

// Runs the batch of options.batch into options.outDir. Returns the exit status: ExitUsage when the
// articles cannot be listed or the out folder cannot be written, else the largest of the articles'
// (ExitInterrupted when stopped).
int runBatch(const CliOptions& options, const BatchContext& context);

// Merges options.mergeDirs into options.outDir; 0 when done, ExitUsage with a message otherwise.
int runMerge(const CliOptions& options, std::FILE* messages);

// "1:05" (minutes and seconds) or "2:03:07" from seconds.
std::string clockText(long seconds);
