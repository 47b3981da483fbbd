// Game data and per-user files. Every file the game reads or writes goes
// through one stream type, DataStream: a plain file, a gzip file, or a member
// lying inside a ".saf" archive, read in place with a length limit.
//
// Names beginning with "@" are game names: they are tried under each root in
// turn (root 0 is the per-user home directory, where everything the game writes
// goes; root 1 is QZ_HOME or the executable's directory), then looked up in the
// file index of every file and archive member under the roots. Other names are
// ordinary paths.
//
// Main thread only. The roots are built on first use, the index on the first
// file_list call; both last until free_index.
#pragma once

#include <cstdarg>
#include <cstddef>

struct DataStream;

inline constexpr int data_path_max = 1024;
inline constexpr int data_no_int = -2147483647 - 1; // get_int found no integer

// ---- Roots and the file index ----

// Root i with "/" separators and a trailing "/", or null past the last one.
const char *roots(int i);
int root_count();
// Creates the home directory, points the log at its "lastlog.txt" and reports
// whether some root holds the base archive "zzzz.saf".
bool find_game_data();
// The distinct game names of the index, sorted without regard to case,
// null-terminated. Builds the index on the first call.
const char *const *file_list();
int index_entry_count();
// "name -> full path" of index entry i; empty when i is out of range.
void describe_entry(int i, char *buffer, int size);
// Releases the index, the file list and the roots (they are rebuilt on next use).
void free_index();
// For tests: forget roots and index so that a changed QZ_HOME or
// XDG_DATA_HOME takes effect on the next call.
void reset_data_roots();
// Creates the home directory and shows it in the desktop's file browser.
bool open_home();
// Called between directories while the index is built, so the start-up splash
// stays alive on big data folders.
void set_index_progress(void (*callback)());

// ---- Opening and closing ----

// Mode as for fopen; a leading "~" first copies an existing file to the first
// free numbered backup "path.~N~". Null when nothing could be opened.
DataStream *open_data(const char *name, const char *mode);
// A read-only stream over a copy of the bytes, behaving like a plain file.
DataStream *open_memory_data(const void *bytes, size_t size);
void close_data(DataStream *stream);

// ---- Reading ----

int get_byte(DataStream *stream);  // next byte 0..255, or -1 at the end
int peek_byte(DataStream *stream); // next byte without consuming it, or -1
// Up to size - 1 bytes, stopping after a newline (kept); null at the end.
char *get_line(DataStream *stream, char *buffer, int size);
size_t get_block(DataStream *stream, void *buffer, size_t count);
// scanf-like: returns the number of values assigned, or -1 when a literal of
// the format does not match (that character stays unread) or the data ends.
int scan(DataStream *stream, const char *format, ...) __attribute__((format(scanf, 2, 3)));
int vscan(DataStream *stream, const char *format, va_list args);
int get_int(DataStream *stream); // data_no_int when no integer is there
// Skips white space and any number of lines beginning with "#".
void skip_comments(DataStream *stream);
// Plain, uncompressed streams only; position is relative to the data start.
bool seek_data(DataStream *stream, long position);
// Bytes consumed so far from the start of the data.
long data_position(DataStream *stream);

// ---- Writing (plain files only) ----

bool put_byte(DataStream *stream, int byte);
bool put_string(DataStream *stream, const char *text);
size_t put_block(DataStream *stream, const void *buffer, size_t count);
int put_format(DataStream *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
bool flush_data(DataStream *stream);
// Flushes and asks the system to put the bytes on disk; false if any write
// on the stream failed. For files that must never be left half written.
bool sync_data(DataStream *stream);
// True once any write or flush on the stream has failed (a full disk, say).
bool data_error(DataStream *stream);

// ---- Whole-file writes ----
// Every file the game writes in one go is written through these, so a crash,
// a kill or a full disk part-way leaves the old file whole: the bytes go to
// "NAME.partial" beside it, which is flushed, synced and renamed over NAME.

// Opens the partial file for writing; "@" names are in the home root. Null
// when it cannot be created.
DataStream *begin_whole_file(const char *name);
// Syncs, closes and renames the partial file over the name; false (the old
// file kept, the partial file removed) when any write failed. Always closes.
bool finish_whole_file(DataStream *stream);
// Writes the bytes as the whole new content of the file.
bool write_whole_file(const char *name, const void *bytes, size_t size);
// Removes the ".partial" files a run that died while writing left in the home
// directory; called at start-up. Returns how many it removed.
int remove_partial_files();

// Names beginning with "@" are in the home root. Replaces an existing target.
bool rename_data(const char *from, const char *to);
// Removes a file; "@" names are in the home root.
bool remove_data(const char *name);
