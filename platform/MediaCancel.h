// The one question every media read asks between its blocking steps: whether the
// front end wants everything that reads stopped. It knows no library type, so a
// front end can install it without seeing how the files are read.
#pragma once

/// Installs the question every media read asks between its blocking steps: true stops the
/// opening, the length scan and the decoding of every file at once. The front end sets it
/// (the command-line tool: a signal arrived); null removes it. The query runs on the reading
/// threads too, so it must only read a flag.
void SetMediaCancelQuery(bool (*query)());
/// The installed query's answer; false without one.
bool MediaCancelRequested();
