// Resource numbers, shared by zwingel.rc and the window. The program icon comes first, so that
// Explorer shows it for the file.
#pragma once

#define IDI_ZWINGEL 1
#define IDI_PACK 101
#define IDI_UNPACK 102
#define IDI_CLOSE 103
#define IDI_SETTINGS 104
