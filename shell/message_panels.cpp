#include "shell/message_panels.h"

#include <cstddef>
#include <cstdint>

namespace {

struct TextLine {
    int32_t y;
    const char* text;
    int32_t length;  // drawn exactly, trailing blanks included
};

constexpr int32_t kLineX = 7;

template <size_t N>
void paintMessage(Panel* panel, const char* title, int32_t titleLength, const TextLine (&lines)[N]) {
    canvasSetBackColour(panel->dc, kPanelGrey);
    panelText(panel, 5, 2, title, titleLength, kPanelGrey);
    for (const TextLine& line : lines) panelText(panel, kLineX, line.y, line.text, line.length, kPanelGrey);
}

constexpr TextLine kAboutLines[] = {{30, "This Emu Was Written", 20},  {45, "By Plumwhisk...kthnx", 20},
                                    {65, "Donations accepted in", 21}, {80, "amounts of $1,000,000", 21},
                                    {95, "(US) or more.", 13},         {115, "website soon", 12}};
constexpr TextLine kHelpLines[] = {{30, "Wow...I guess you   ", 20},
                                   {45, "really ARE dumb.....", 20},
                                   {60, "Don't worry, I know ", 20},
                                   {75, "a great brain surgeon", 21},
                                   {90, "who can help.", 13}};
constexpr TextLine kReadMeLines[] = {{30, "This Emulator came  ", 20},
                                     {45, "with a file named   ", 20},
                                     {60, "Readme.txt, so read ", 20},
                                     {75, "it, or I'll bust out", 20},
                                     {90, "the real insults, fool", 22}};
constexpr TextLine kOptionsLines[] = {{30, "These are Options   ", 20},
                                      {45, "which I have no real", 20},
                                      {60, "Desire to add, so I ", 20},
                                      {75, "guess you're out of ", 20},
                                      {90, "luck, loser.", 12}};
constexpr TextLine kComplaintLines[] = {{30, "Oh yeah?", 8},
                                        {45, "So You think my emu", 19},
                                        {60, "sucks, eh?", 10},
                                        {80, "well......", 10},
                                        {95, "Screw You Too!", 14}};

}  // namespace

void aboutPaint(Panel* panel) { paintMessage(panel, "About This Emu", 14, kAboutLines); }
void helpPaint(Panel* panel) { paintMessage(panel, "Help Files", 10, kHelpLines); }
void readMePaint(Panel* panel) { paintMessage(panel, "ReadMe.txt", 10, kReadMeLines); }
void optionsPaint(Panel* panel) { paintMessage(panel, "Options", 7, kOptionsLines); }
void complaintPaint(Panel* panel) { paintMessage(panel, "My Emu Sucks??", 14, kComplaintLines); }
