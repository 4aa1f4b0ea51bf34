// The numbers of the Windows program's resources, shared by quirandel.rc and
// the code (plain macros: the resource compiler reads no C++).
#pragma once

// The description a screen-saver file carries for the system's list.
#define QUIRANDEL_IDS_DESCRIPTION 1
// The program's icon, under the number screen savers give theirs.
#define QUIRANDEL_IDI_APP 100
// The settings dialog and the texts it fills in.
#define QUIRANDEL_IDD_SETTINGS 200
#define QUIRANDEL_IDC_FOLDER 201
#define QUIRANDEL_IDC_MUSIC 202
// The file chosen for when there is none beside it, and its buttons.
#define QUIRANDEL_IDC_CHOSEN 203
#define QUIRANDEL_IDC_BROWSE 204
#define QUIRANDEL_IDC_CLEAR 205
