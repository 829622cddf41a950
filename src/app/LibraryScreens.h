#pragma once

// Hands the shell the library's screens that it presents in its sheet slot:
// the batch sheet (for all projects or the window's chosen project) and the
// archived and recently deleted list.
namespace libraryscreens {
void install();
} // namespace libraryscreens
