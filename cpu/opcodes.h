// The instruction set as data: one entry per opcode byte with its operation,
// addressing mode, fixed cost in cycles and operand length. The executor is
// generated from this table at compile time, so the two cannot disagree.
#pragma once
#include <cstdint>
#include <string>

// clang-format off
enum Operation : uint8_t {
    kUnknown,  // stops the execution loop at its address
    kAdc, kAnd, kAsl, kBcc, kBcs, kBeq, kBit, kBmi, kBne, kBpl, kBra, kBrk, kBvc, kBvs,
    kClc, kCld, kCli, kClv, kCmp, kCpx, kCpy, kDec, kDex, kDey, kEor, kInc, kInx, kIny,
    kJmp, kJsr, kLda, kLdx, kLdy, kLsr, kNop, kOra, kPha, kPhp, kPhx, kPhy, kPla, kPlp,
    kPlx, kPly, kRol, kRor, kRti, kRts, kSbc, kSec, kSed, kSei, kSta, kStx, kSty, kStz,
    kTax, kTay, kTrb, kTsb, kTsx, kTxa, kTxs, kTya,
    // The console's unofficial operations; VopNES's table has none of them.
    kAlr, kAnc, kAne, kArr, kAxs, kDcp, kIsc, kJam, kLas, kLax, kLxa, kRla, kRra, kSax, kSha, kShx,
    kShy, kSlo, kSre, kTas,
    kOperationCount
};
// clang-format on

enum AddressMode : uint8_t {
    kImp,  // implied
    kAcc,  // accumulator
    kImm,  // #imm
    kZp,   // zp
    kZpx,  // zp,X
    kZpy,  // zp,Y
    kAbs,  // abs
    kAbx,  // abs,X
    kAby,  // abs,Y
    kIzx,  // (zp,X)
    kIzy,  // (zp),Y
    kInd,  // (abs), JMP only
    kRel,  // branches
    kAddressModeCount
};

struct OpcodeEntry {
    Operation operation;
    AddressMode mode;
    uint8_t cost;    // cycles, charged before the instruction starts; 0 when unknown
    uint8_t length;  // operand bytes after the opcode
};

constexpr uint8_t operandLength(AddressMode mode) {
    switch (mode) {
        case kImp:
        case kAcc: return 0;
        case kAbs:
        case kAbx:
        case kAby:
        case kInd: return 2;
        default: return 1;
    }
}

// clang-format off
inline constexpr OpcodeEntry opcodeTable[256] = {
//          x0 / x8           x1 / x9           x2 / xA           x3 / xB           x4 / xC           x5 / xD           x6 / xE           x7 / xF
/* 00 */ {kBrk,kImp,7,0}, {kOra,kIzx,6,1}, {},               {},               {kTsb,kZp, 3,1}, {kOra,kZp, 3,1}, {kAsl,kZp, 5,1}, {},
/* 08 */ {kPhp,kImp,3,0}, {kOra,kImm,2,1}, {kAsl,kAcc,2,0}, {},               {kTsb,kAbs,4,2}, {kOra,kAbs,4,2}, {kAsl,kAbs,6,2}, {},
/* 10 */ {kBpl,kRel,3,1}, {kOra,kIzy,5,1}, {},               {},               {kTrb,kZp, 3,1}, {kOra,kZpx,4,1}, {kAsl,kZpx,6,1}, {},
/* 18 */ {kClc,kImp,2,0}, {kOra,kAby,4,2}, {kInc,kAcc,2,0}, {},               {kTrb,kAbs,4,2}, {kOra,kAbx,4,2}, {kAsl,kAbx,7,2}, {},
/* 20 */ {kJsr,kAbs,6,2}, {kAnd,kIzx,6,1}, {},               {},               {kBit,kZp, 3,1}, {kAnd,kZp, 3,1}, {kRol,kZp, 5,1}, {},
/* 28 */ {kPlp,kImp,4,0}, {kAnd,kImm,2,1}, {kRol,kAcc,2,0}, {},               {kBit,kAbs,4,2}, {kAnd,kAbs,4,2}, {kRol,kAbs,6,2}, {},
/* 30 */ {kBmi,kRel,3,1}, {kAnd,kIzy,5,1}, {},               {},               {},               {kAnd,kZpx,4,1}, {kRol,kZpx,6,1}, {},
/* 38 */ {kSec,kImp,2,0}, {kAnd,kAby,4,2}, {kDec,kAcc,2,0}, {},               {},               {kAnd,kAbx,4,2}, {kRol,kAbx,7,2}, {},
/* 40 */ {kRti,kImp,6,0}, {kEor,kIzx,6,1}, {},               {},               {},               {kEor,kZp, 3,1}, {kLsr,kZp, 5,1}, {},
/* 48 */ {kPha,kImp,3,0}, {kEor,kImm,2,1}, {kLsr,kAcc,2,0}, {},               {kJmp,kAbs,3,2}, {kEor,kAbs,4,2}, {kLsr,kAbs,6,2}, {},
/* 50 */ {kBvc,kRel,3,1}, {kEor,kIzy,5,1}, {},               {},               {},               {kEor,kZpx,4,1}, {kLsr,kZpx,6,1}, {},
/* 58 */ {kCli,kImp,2,0}, {kEor,kAby,4,2}, {kPhy,kImp,3,0}, {},               {},               {kEor,kAbx,4,2}, {kLsr,kAbx,7,2}, {},
/* 60 */ {kRts,kImp,6,0}, {kAdc,kIzx,6,1}, {},               {},               {kStz,kZp, 3,1}, {kAdc,kZp, 3,1}, {kRor,kZp, 5,1}, {},
/* 68 */ {kPla,kImp,4,0}, {kAdc,kImm,2,1}, {kRor,kAcc,2,0}, {},               {kJmp,kInd,5,2}, {kAdc,kAbs,4,2}, {kRor,kAbs,6,2}, {},
/* 70 */ {kBvs,kRel,3,1}, {kAdc,kIzy,5,1}, {},               {},               {kStz,kZpx,4,1}, {kAdc,kZpx,4,1}, {kRor,kZpx,6,1}, {},
/* 78 */ {kSei,kImp,2,0}, {kAdc,kAby,4,2}, {kPly,kImp,4,0}, {},               {},               {kAdc,kAbx,4,2}, {kRor,kAbx,7,2}, {},
/* 80 */ {kBra,kRel,2,1}, {kSta,kIzx,6,1}, {},               {},               {kSty,kZp, 3,1}, {kSta,kZp, 3,1}, {kStx,kZp, 3,1}, {},
/* 88 */ {kDey,kImp,2,0}, {},               {kTxa,kImp,2,0}, {},               {kSty,kAbs,4,2}, {kSta,kAbs,4,2}, {kStx,kAbs,4,2}, {},
/* 90 */ {kBcc,kRel,3,1}, {kSta,kIzy,6,1}, {},               {},               {kSty,kZpx,4,1}, {kSta,kZpx,4,1}, {kStx,kZpy,4,1}, {},
/* 98 */ {kTya,kImp,2,0}, {kSta,kAby,5,2}, {kTxs,kImp,2,0}, {},               {kStz,kAbs,4,2}, {kSta,kAbx,5,2}, {kStz,kAbx,5,2}, {},
/* A0 */ {kLdy,kImm,2,1}, {kLda,kIzx,6,1}, {kLdx,kImm,2,1}, {},               {kLdy,kZp, 3,1}, {kLda,kZp, 3,1}, {kLdx,kZp, 3,1}, {},
/* A8 */ {kTay,kImp,2,0}, {kLda,kImm,2,1}, {kTax,kImp,2,0}, {},               {kLdy,kAbs,4,2}, {kLda,kAbs,4,2}, {kLdx,kAbs,4,2}, {},
/* B0 */ {kBcs,kRel,3,1}, {kLda,kIzy,5,1}, {},               {},               {kLdy,kZpx,4,1}, {kLda,kZpx,4,1}, {kLdx,kZpy,4,1}, {},
/* B8 */ {kClv,kImp,2,0}, {kLda,kAby,4,2}, {kTsx,kImp,2,0}, {},               {kLdy,kAbx,4,2}, {kLda,kAbx,4,2}, {kLdx,kAby,4,2}, {},
/* C0 */ {kCpy,kImm,2,1}, {kCmp,kIzx,6,1}, {},               {},               {kCpy,kZp, 3,1}, {kCmp,kZp, 3,1}, {kDec,kZp, 5,1}, {},
/* C8 */ {kIny,kImp,2,0}, {kCmp,kImm,2,1}, {kDex,kImp,2,0}, {},               {kCpy,kAbs,4,2}, {kCmp,kAbs,4,2}, {kDec,kAbs,6,2}, {},
/* D0 */ {kBne,kRel,3,1}, {kCmp,kIzy,5,1}, {},               {},               {},               {kCmp,kZpx,4,1}, {kDec,kZpx,6,1}, {},
/* D8 */ {kCld,kImp,2,0}, {kCmp,kAby,4,2}, {kPhx,kImp,3,0}, {},               {},               {kCmp,kAbx,4,2}, {kDec,kAbx,7,2}, {},
/* E0 */ {kCpx,kImm,2,1}, {kSbc,kIzx,6,1}, {},               {},               {kCpx,kZp, 3,1}, {kSbc,kZp, 3,1}, {kInc,kZp, 5,1}, {},
/* E8 */ {kInx,kImp,2,0}, {kSbc,kImm,2,1}, {kNop,kImp,2,0}, {},               {kCpx,kAbs,4,2}, {kSbc,kAbs,4,2}, {kInc,kAbs,6,2}, {},
/* F0 */ {kBeq,kRel,3,1}, {kSbc,kIzy,5,1}, {},               {},               {},               {kSbc,kZpx,4,1}, {kInc,kZpx,6,1}, {},
/* F8 */ {kSed,kImp,2,0}, {kSbc,kAby,4,2}, {kPlx,kImp,4,0}, {},               {},               {kSbc,kAbx,4,2}, {kInc,kAbx,7,2}, {},
};
// clang-format on

// What stops the execution loop at the opcode's address: VopNES's unknown
// opcodes and the console's JAM.
constexpr bool stopsTheCpu(Operation operation) { return operation == kUnknown || operation == kJam; }

// Mnemonics ("ADC") and mode notations ("#imm", "(zp),Y", "implied", "A").
const char* operationName(Operation operation);
const char* addressModeName(AddressMode mode);

// The instruction whose opcode is bytes[0], with 1 + opcodeTable[bytes[0]].length
// bytes, in the usual notation: "LDA #$10", "STA $0200,X", "LDA ($10),Y",
// "JMP ($FFFC)", "ASL A", "CLC"; a branch shows its target, worked out from
// the instruction's address. An unknown opcode gives ".byte $02".
std::string cpuDisassemble(uint16_t address, const uint8_t* bytes);
// The same with another core's table (the console's: cpu/console_opcodes.h).
std::string cpuDisassembleWith(const OpcodeEntry* table, uint16_t address, const uint8_t* bytes);
