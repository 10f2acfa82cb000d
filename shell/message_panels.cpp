#include "shell/message_panels.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// A line is drawn exactly as its literal reads, trailing blanks included.
struct TextLine {
    int32_t y;
    std::string_view text;
};

constexpr int32_t kLineX = 7;

template <size_t N>
void paintMessage(Panel* panel, std::string_view title, const TextLine (&lines)[N]) {
    canvasSetBackColour(panel->dc, kPanelGrey);
    panelText(panel, 5, 2, title, kPanelGrey);
    for (const TextLine& line : lines) panelText(panel, kLineX, line.y, line.text, kPanelGrey);
}

constexpr TextLine kAboutLines[] = {{30, "This Emu Was Written"},  {45, "By Plumwhisk...kthnx"},
                                    {65, "Donations accepted in"}, {80, "amounts of $1,000,000"},
                                    {95, "(US) or more."},         {115, "website soon"}};
constexpr TextLine kHelpLines[] = {{30, "Wow...I guess you   "},
                                   {45, "really ARE dumb....."},
                                   {60, "Don't worry, I know "},
                                   {75, "a great brain surgeon"},
                                   {90, "who can help."}};
constexpr TextLine kReadMeLines[] = {{30, "This Emulator came  "},
                                     {45, "with a file named   "},
                                     {60, "Readme.txt, so read "},
                                     {75, "it, or I'll bust out"},
                                     {90, "the real insults, fool"}};
constexpr TextLine kOptionsLines[] = {{30, "These are Options   "},
                                      {45, "which I have no real"},
                                      {60, "Desire to add, so I "},
                                      {75, "guess you're out of "},
                                      {90, "luck, loser."}};
constexpr TextLine kComplaintLines[] = {
    {30, "Oh yeah?"}, {45, "So You think my emu"}, {60, "sucks, eh?"}, {80, "well......"}, {95, "Screw You Too!"}};

}  // namespace

void aboutPaint(Panel* panel) { paintMessage(panel, "About This Emu", kAboutLines); }
void helpPaint(Panel* panel) { paintMessage(panel, "Help Files", kHelpLines); }
void readMePaint(Panel* panel) { paintMessage(panel, "ReadMe.txt", kReadMeLines); }
void optionsPaint(Panel* panel) { paintMessage(panel, "Options", kOptionsLines); }
void complaintPaint(Panel* panel) { paintMessage(panel, "My Emu Sucks??", kComplaintLines); }
