#include "tools/frames_script_glue.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#include "driver/headless_start.h"
#include "driver/machine.h"
#include "tools/debug/frames_hook.h"
#include "tools/frames_load.h"
#include "tools/frames_maps.h"
#include "tools/frames_run.h"
#include "tools/frames_sound.h"
#include "tools/script/frames_script.h"

namespace {

struct ScriptPlace {
    FramesRun* run;
    FramesHook* hook;
    uint32_t frames = 0;  // the test's, for the trace's cycles
};

bool scriptPowerOn(void* user, std::string& error) {
    static_cast<ScriptPlace*>(user)->frames = 0;
    headlessStop();
    framesSetPortButtons(0, 0);
    framesSetPortButtons(1, 0);
    if (!framesPowerOn(*static_cast<ScriptPlace*>(user)->run, error)) return false;
    // Each test's sound from its power-on, for vop.sound_hash.
    framesSoundStart(false);
    return true;
}

void scriptFrame(void* user, FrameStopHook stop, void* stopUser) {
    ScriptPlace& place = *static_cast<ScriptPlace*>(user);
    FramesHook& hook = *place.hook;
    hook.frameStart = uint64_t(place.frames++) * kFrameCycles;
    currentMachine->frame(framesHookWanted(hook) ? framesHookStep : nullptr, &hook, stop, stopUser);
    framesSoundTake();
}

void scriptTrace(void* user, bool on) { static_cast<ScriptPlace*>(user)->hook->tracing = on; }

void scriptButtons(void*, int port, uint8_t mask) { framesSetPortButtons(port, mask); }

// The script checks its clock between Lua's steps and in its frames and
// calls; inside one of Lua's own functions (a pattern match that backtracks
// for hours) nothing can. A run that has not come back this long after its
// time is ended with the process, said, without its reports.
constexpr unsigned kTimeoutGrace = 5;
char stuckLine[256];
size_t stuckLength = 0;

void onStuck(int) {
    if (::write(STDERR_FILENO, stuckLine, stuckLength) < 0) {}
    ::_exit(kExitNoResult);
}

void watchScript(uint32_t seconds) {
    stuckLength = size_t(std::snprintf(stuckLine, sizeof stuckLine,
                                       "vopframes: the run reached its time limit of %u second%s inside one of "
                                       "Lua's own functions, which does not come back (a pattern match?): it ends "
                                       "here, without its reports\n",
                                       unsigned(seconds), seconds == 1 ? "" : "s"));
    stuckLength = std::min(stuckLength, sizeof stuckLine - 1);
    struct sigaction action {};
    action.sa_handler = onStuck;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(seconds + kTimeoutGrace);
}

void unwatchScript() {
    ::alarm(0);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
}

}  // namespace

int framesRunScript(FramesRun& run, FramesHook& hook) {
    const FrameOptions& o = *run.options;
    ScriptPlace place{&run, &hook};
    ScriptMachine machine{scriptPowerOn, scriptFrame, scriptButtons, &place};
    // The trace is of the whole script, from its start, but where
    // vop.trace(false) turned it off.
    const bool traced = !o.trace.empty();
    if (traced && !framesTraceOpen(hook, run)) return kExitFailed;
    hook.tracing = traced;
    if (traced) machine.trace = scriptTrace;
    if (framesHookWanted(hook)) {
        machine.stepHook = framesHookStep;
        machine.stepUser = &hook;
    }
    ScriptOptions options;
    options.debug = run.debug;
    options.filter = o.filter;
    options.frameLimit = o.frames;
    options.testFrameLimit = o.testFrames;
    options.seedGiven = o.seedGiven;
    options.seed = o.seed;
    options.seconds = o.timeout;
    if (o.prefixGiven) options.pictures = o.prefix;
    options.inputAt = [](const std::string& path, const void* user) {
        const FramesInput* input = framesInputAt(*static_cast<const FramesRun*>(user), path);
        return input ? input->what + " '" + input->name + "'" : std::string();
    };
    options.inputUser = &run;
    ScriptReport report;
    std::string error;
    watchScript(o.timeout);
    const bool ran = scriptRun(o.script, machine, options, report, error);
    unwatchScript();
    if (traced) framesTraceClose(run, hook);
    if (!ran) {
        framesSay(error);
        return kExitFailed;
    }
    run.written.insert(run.written.end(), report.written.begin(), report.written.end());
    if (o.tap) {
        const std::string tap = scriptTap(report);
        framesOut(tap.data(), tap.size());
    } else {
        for (const std::string& line : scriptReportLines(report)) framesSay(line);
    }
    run.status = scriptExitCode(report);
    if (!o.junit.empty()) {
        const size_t slash = o.script.rfind('/');
        const std::string xml = scriptJunit(report, slash == std::string::npos ? o.script : o.script.substr(slash + 1));
        framesWriteFile(run, "--junit", o.junit, xml.data(), xml.size());
    }
    return run.status;
}
