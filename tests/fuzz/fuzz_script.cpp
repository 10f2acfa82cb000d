// Fuzz target: any text run as a vopframes test script, on the labels
// cartridge with its debug file, with small limits. Nothing may crash,
// leak, hang or touch memory it does not own, whatever the script asks of
// the sandbox and the vop table; the report must agree with its exit code.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/headless_start.h"
#include "script_machine.h"
#include "tools/debug/debug_file.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_script: %s\n", what);
    std::abort();
}

const DebugInfo& labels() {
    static DebugInfo info;
    static bool read = false;
    std::string error;
    if (!read && !debugFileRead(VOP_FUZZ_DEBUG_FILE, info, error)) fail("the labels cartridge's debug file");
    read = true;
    return info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScriptOptions options;
    options.debug = &labels();
    options.frameLimit = 4;
    options.stepLimit = 200000;
    // Pictures saved by a script land in the fuzzer's folder, by plain names.
    options.pictures = ".";
    scriptMachineImage = VOP_FUZZ_CARTRIDGE;
    scriptMachineDepth = 8;
    const ScriptMachine machine = scriptHeadlessMachine();
    ScriptReport report;
    scriptRunText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.lua", machine, options, report);
    headlessStop();
    const int code = scriptExitCode(report);
    if (code < 0 || code > 3) fail("an exit code outside 0 to 3");
    if ((code == 2) != (!report.scriptError.empty() && !report.limitReached)) fail("a script error without code 2");
    for (const ScriptTest& t : report.tests)
        if (!t.passed && t.message.empty()) fail("a failure without a message");
    if (scriptReportLines(report).empty()) fail("no summary");
    return 0;
}
