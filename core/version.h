// The program's version: the project's version number and, for a build from a
// git checkout, where in the history it was built ("0.1 (e410b8a-dirty)").
// Shown in the menus' build label, the log and `trialto --version`.
#pragma once

const char *program_version();
