// The console's instruction set as data, as VopNES's is in cpu/opcodes.h:
// one entry per opcode byte with its operation, addressing mode, base cost
// and operand length. The console's executor (cpu/console_cpu.cpp) is
// generated from it. The cost is the cycles without the extras the executor
// adds as the console does: one for an indexed read across a page, one for a
// taken branch and one more when it lands in another page. JAM entries cost
// nothing: the CPU stops at them. Names and costs from the nesdev wiki's
// "CPU unofficial opcodes" matrix and "6502 cycle times".
#pragma once
#include "cpu/opcodes.h"

// clang-format off
inline constexpr OpcodeEntry consoleOpcodeTable[256] = {
//          x0 / x8           x1 / x9           x2 / xA           x3 / xB           x4 / xC           x5 / xD           x6 / xE           x7 / xF
/* 00 */ {kBrk,kImp,7,0},  {kOra,kIzx,6,1},  {kJam,kImp,0,0},  {kSlo,kIzx,8,1},  {kNop,kZp, 3,1},  {kOra,kZp, 3,1},  {kAsl,kZp, 5,1},  {kSlo,kZp, 5,1},
/* 08 */ {kPhp,kImp,3,0},  {kOra,kImm,2,1},  {kAsl,kAcc,2,0},  {kAnc,kImm,2,1},  {kNop,kAbs,4,2},  {kOra,kAbs,4,2},  {kAsl,kAbs,6,2},  {kSlo,kAbs,6,2},
/* 10 */ {kBpl,kRel,2,1},  {kOra,kIzy,5,1},  {kJam,kImp,0,0},  {kSlo,kIzy,8,1},  {kNop,kZpx,4,1},  {kOra,kZpx,4,1},  {kAsl,kZpx,6,1},  {kSlo,kZpx,6,1},
/* 18 */ {kClc,kImp,2,0},  {kOra,kAby,4,2},  {kNop,kImp,2,0},  {kSlo,kAby,7,2},  {kNop,kAbx,4,2},  {kOra,kAbx,4,2},  {kAsl,kAbx,7,2},  {kSlo,kAbx,7,2},
/* 20 */ {kJsr,kAbs,6,2},  {kAnd,kIzx,6,1},  {kJam,kImp,0,0},  {kRla,kIzx,8,1},  {kBit,kZp, 3,1},  {kAnd,kZp, 3,1},  {kRol,kZp, 5,1},  {kRla,kZp, 5,1},
/* 28 */ {kPlp,kImp,4,0},  {kAnd,kImm,2,1},  {kRol,kAcc,2,0},  {kAnc,kImm,2,1},  {kBit,kAbs,4,2},  {kAnd,kAbs,4,2},  {kRol,kAbs,6,2},  {kRla,kAbs,6,2},
/* 30 */ {kBmi,kRel,2,1},  {kAnd,kIzy,5,1},  {kJam,kImp,0,0},  {kRla,kIzy,8,1},  {kNop,kZpx,4,1},  {kAnd,kZpx,4,1},  {kRol,kZpx,6,1},  {kRla,kZpx,6,1},
/* 38 */ {kSec,kImp,2,0},  {kAnd,kAby,4,2},  {kNop,kImp,2,0},  {kRla,kAby,7,2},  {kNop,kAbx,4,2},  {kAnd,kAbx,4,2},  {kRol,kAbx,7,2},  {kRla,kAbx,7,2},
/* 40 */ {kRti,kImp,6,0},  {kEor,kIzx,6,1},  {kJam,kImp,0,0},  {kSre,kIzx,8,1},  {kNop,kZp, 3,1},  {kEor,kZp, 3,1},  {kLsr,kZp, 5,1},  {kSre,kZp, 5,1},
/* 48 */ {kPha,kImp,3,0},  {kEor,kImm,2,1},  {kLsr,kAcc,2,0},  {kAlr,kImm,2,1},  {kJmp,kAbs,3,2},  {kEor,kAbs,4,2},  {kLsr,kAbs,6,2},  {kSre,kAbs,6,2},
/* 50 */ {kBvc,kRel,2,1},  {kEor,kIzy,5,1},  {kJam,kImp,0,0},  {kSre,kIzy,8,1},  {kNop,kZpx,4,1},  {kEor,kZpx,4,1},  {kLsr,kZpx,6,1},  {kSre,kZpx,6,1},
/* 58 */ {kCli,kImp,2,0},  {kEor,kAby,4,2},  {kNop,kImp,2,0},  {kSre,kAby,7,2},  {kNop,kAbx,4,2},  {kEor,kAbx,4,2},  {kLsr,kAbx,7,2},  {kSre,kAbx,7,2},
/* 60 */ {kRts,kImp,6,0},  {kAdc,kIzx,6,1},  {kJam,kImp,0,0},  {kRra,kIzx,8,1},  {kNop,kZp, 3,1},  {kAdc,kZp, 3,1},  {kRor,kZp, 5,1},  {kRra,kZp, 5,1},
/* 68 */ {kPla,kImp,4,0},  {kAdc,kImm,2,1},  {kRor,kAcc,2,0},  {kArr,kImm,2,1},  {kJmp,kInd,5,2},  {kAdc,kAbs,4,2},  {kRor,kAbs,6,2},  {kRra,kAbs,6,2},
/* 70 */ {kBvs,kRel,2,1},  {kAdc,kIzy,5,1},  {kJam,kImp,0,0},  {kRra,kIzy,8,1},  {kNop,kZpx,4,1},  {kAdc,kZpx,4,1},  {kRor,kZpx,6,1},  {kRra,kZpx,6,1},
/* 78 */ {kSei,kImp,2,0},  {kAdc,kAby,4,2},  {kNop,kImp,2,0},  {kRra,kAby,7,2},  {kNop,kAbx,4,2},  {kAdc,kAbx,4,2},  {kRor,kAbx,7,2},  {kRra,kAbx,7,2},
/* 80 */ {kNop,kImm,2,1},  {kSta,kIzx,6,1},  {kNop,kImm,2,1},  {kSax,kIzx,6,1},  {kSty,kZp, 3,1},  {kSta,kZp, 3,1},  {kStx,kZp, 3,1},  {kSax,kZp, 3,1},
/* 88 */ {kDey,kImp,2,0},  {kNop,kImm,2,1},  {kTxa,kImp,2,0},  {kAne,kImm,2,1},  {kSty,kAbs,4,2},  {kSta,kAbs,4,2},  {kStx,kAbs,4,2},  {kSax,kAbs,4,2},
/* 90 */ {kBcc,kRel,2,1},  {kSta,kIzy,6,1},  {kJam,kImp,0,0},  {kSha,kIzy,6,1},  {kSty,kZpx,4,1},  {kSta,kZpx,4,1},  {kStx,kZpy,4,1},  {kSax,kZpy,4,1},
/* 98 */ {kTya,kImp,2,0},  {kSta,kAby,5,2},  {kTxs,kImp,2,0},  {kTas,kAby,5,2},  {kShy,kAbx,5,2},  {kSta,kAbx,5,2},  {kShx,kAby,5,2},  {kSha,kAby,5,2},
/* A0 */ {kLdy,kImm,2,1},  {kLda,kIzx,6,1},  {kLdx,kImm,2,1},  {kLax,kIzx,6,1},  {kLdy,kZp, 3,1},  {kLda,kZp, 3,1},  {kLdx,kZp, 3,1},  {kLax,kZp, 3,1},
/* A8 */ {kTay,kImp,2,0},  {kLda,kImm,2,1},  {kTax,kImp,2,0},  {kLxa,kImm,2,1},  {kLdy,kAbs,4,2},  {kLda,kAbs,4,2},  {kLdx,kAbs,4,2},  {kLax,kAbs,4,2},
/* B0 */ {kBcs,kRel,2,1},  {kLda,kIzy,5,1},  {kJam,kImp,0,0},  {kLax,kIzy,5,1},  {kLdy,kZpx,4,1},  {kLda,kZpx,4,1},  {kLdx,kZpy,4,1},  {kLax,kZpy,4,1},
/* B8 */ {kClv,kImp,2,0},  {kLda,kAby,4,2},  {kTsx,kImp,2,0},  {kLas,kAby,4,2},  {kLdy,kAbx,4,2},  {kLda,kAbx,4,2},  {kLdx,kAby,4,2},  {kLax,kAby,4,2},
/* C0 */ {kCpy,kImm,2,1},  {kCmp,kIzx,6,1},  {kNop,kImm,2,1},  {kDcp,kIzx,8,1},  {kCpy,kZp, 3,1},  {kCmp,kZp, 3,1},  {kDec,kZp, 5,1},  {kDcp,kZp, 5,1},
/* C8 */ {kIny,kImp,2,0},  {kCmp,kImm,2,1},  {kDex,kImp,2,0},  {kAxs,kImm,2,1},  {kCpy,kAbs,4,2},  {kCmp,kAbs,4,2},  {kDec,kAbs,6,2},  {kDcp,kAbs,6,2},
/* D0 */ {kBne,kRel,2,1},  {kCmp,kIzy,5,1},  {kJam,kImp,0,0},  {kDcp,kIzy,8,1},  {kNop,kZpx,4,1},  {kCmp,kZpx,4,1},  {kDec,kZpx,6,1},  {kDcp,kZpx,6,1},
/* D8 */ {kCld,kImp,2,0},  {kCmp,kAby,4,2},  {kNop,kImp,2,0},  {kDcp,kAby,7,2},  {kNop,kAbx,4,2},  {kCmp,kAbx,4,2},  {kDec,kAbx,7,2},  {kDcp,kAbx,7,2},
/* E0 */ {kCpx,kImm,2,1},  {kSbc,kIzx,6,1},  {kNop,kImm,2,1},  {kIsc,kIzx,8,1},  {kCpx,kZp, 3,1},  {kSbc,kZp, 3,1},  {kInc,kZp, 5,1},  {kIsc,kZp, 5,1},
/* E8 */ {kInx,kImp,2,0},  {kSbc,kImm,2,1},  {kNop,kImp,2,0},  {kSbc,kImm,2,1},  {kCpx,kAbs,4,2},  {kSbc,kAbs,4,2},  {kInc,kAbs,6,2},  {kIsc,kAbs,6,2},
/* F0 */ {kBeq,kRel,2,1},  {kSbc,kIzy,5,1},  {kJam,kImp,0,0},  {kIsc,kIzy,8,1},  {kNop,kZpx,4,1},  {kSbc,kZpx,4,1},  {kInc,kZpx,6,1},  {kIsc,kZpx,6,1},
/* F8 */ {kSed,kImp,2,0},  {kSbc,kAby,4,2},  {kNop,kImp,2,0},  {kIsc,kAby,7,2},  {kNop,kAbx,4,2},  {kSbc,kAbx,4,2},  {kInc,kAbx,7,2},  {kIsc,kAbx,7,2},
};
// clang-format on
