#include "tools/frames_maps.h"

#include <cstring>
#include <vector>

#include "driver/driver.h"
#include "driver/machine.h"
#include "input/input.h"
#include "memory/memory_map.h"
#include "tools/frames_run.h"
#include "tools/script/frames_script.h"

namespace {

FramesRun* current = nullptr;  // for the map rows, which get no user pointer

uint8_t portButtons[2] = {0, 0};  // the script's buttons of each port this frame

// A port write is handed on as the program's map would take it, so the
// machine sees every byte as without the port.
void machineMapWrite(uint16_t address, uint8_t value) {
    const WriteRange* row = mapFindWrite(currentMachine->writeMap, address);
    if (row)
        row->handler(address, value, row);
    else
        cpuMemory[address] = value;
}

void printPortWrite(uint16_t address, uint8_t value, const WriteRange*) {
    framesOut(&value, 1);
    machineMapWrite(address, value);
}

void exitPortWrite(uint16_t address, uint8_t value, const WriteRange*) {
    if (!current->exitRequested) {
        current->exitRequested = true;
        current->exitValue = value;
        current->exitAddress = address;
        if (current->instructionAt) current->exitWriter = *current->instructionAt;
    }
    machineMapWrite(address, value);
}

// Each port reads its own buttons from the script through the keyboard's
// keys, the way the program's keyboard device reads them.
void holdButtons(uint8_t mask) {
    for (int button = 0; button < 8; ++button) keyState[kButtonKeys[button]] = (mask >> button & 1) ? 0x80 : 0;
}
// The ports' rows of the machine's map, which the script's stand in front of.
const ReadRange* machinePorts[2] = {nullptr, nullptr};
uint8_t scriptPort1(uint16_t address, const ReadRange*) {
    holdButtons(portButtons[0]);
    return machinePorts[0]->handler(address, machinePorts[0]);
}
uint8_t scriptPort2(uint16_t address, const ReadRange*) {
    holdButtons(portButtons[1]);
    return machinePorts[1]->handler(address, machinePorts[1]);
}

// vop.call's return address holds its stop byte while a call runs; on the
// console that address is open bus, whose row would hide the byte. Nothing
// but the tool writes the image there (the console's map drops the writes),
// so a byte other than 0 is the call's.
uint8_t callReturnRead(uint16_t address, const ReadRange*) {
    if (cpuMemory[address]) return cpuMemory[address];
    const ReadRange* row = mapFindRead(currentMachine->readMap, address);
    return row ? row->handler(address, row) : cpuMemory[address];
}

std::vector<WriteRange> toolWriteMap;
std::vector<ReadRange> toolReadMap;

}  // namespace

void framesBuildMaps(FramesRun& run) {
    const FrameOptions& o = *run.options;
    current = &run;
    toolWriteMap.clear();
    if (o.printPort.given())
        toolWriteMap.push_back({uint32_t(o.printPort.value), uint32_t(o.printPort.value), printPortWrite, 0});
    if (o.exitPort.given())
        toolWriteMap.push_back({uint32_t(o.exitPort.value), uint32_t(o.exitPort.value), exitPortWrite, 0});
    if (!toolWriteMap.empty()) {
        const WriteRange* row = currentMachine->writeMap;
        for (; (row->low & 0xFFFF) != 0xFFFF; ++row) toolWriteMap.push_back(*row);
        toolWriteMap.push_back(*row);
        startContext.writeMap = toolWriteMap.data();
    }
    toolReadMap.clear();
    if (!o.inputScript.empty() || !o.script.empty()) {
        machinePorts[0] = mapFindRead(currentMachine->readMap, 0x4016);
        machinePorts[1] = mapFindRead(currentMachine->readMap, 0x4017);
        toolReadMap.push_back({0x4016, 0x4016, scriptPort1, 0});
        toolReadMap.push_back({0x4017, 0x4017, scriptPort2, 0});
        if (!o.script.empty() && mapFindRead(currentMachine->readMap, kScriptCallReturn))
            toolReadMap.push_back({kScriptCallReturn, kScriptCallReturn, callReturnRead, 0});
        const ReadRange* row = currentMachine->readMap;
        for (; (row->low & 0xFFFF) != 0xFFFF; ++row) toolReadMap.push_back(*row);
        toolReadMap.push_back(*row);
        startContext.readMap = toolReadMap.data();
    }
}

void framesHoldInput(const FramesRun& run) {
    const FrameOptions& o = *run.options;
    if (!o.inputScript.empty()) {
        portButtons[0] = inputScriptButtons(run.script, 0, run.frame);
        portButtons[1] = inputScriptButtons(run.script, 1, run.frame);
        return;
    }
    std::memset(keyState, 0, sizeof keyState);
    holdButtons(inputScriptButtons(o.presses, 0, run.frame));
}

void framesSetPortButtons(int port, uint8_t mask) { portButtons[port & 1] = mask; }
