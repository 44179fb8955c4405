/* OrvaneUtilities: the settings library of Orvane's desktop products.
 *
 * Profile (INI-style) values of the host product's files are read and written through these
 * functions. For each file the library decides by the file's name alone where its values live:
 * in an XML key-value repository in the product's data folders (the files the host lists in its
 * file table), or in the named INI file itself. Values are 8-bit text (UTF-8).
 *
 * Every function takes the caller's source file name and line for the library's trace file;
 * the macros at the end pass __FILE__ and __LINE__. The functions are not thread-safe: a
 * process calls them from one thread at a time. They never let an exception out and accept
 * null strings. */
#ifndef ORVANE_UTILITIES_ORVANE_UTILITIES_H_
#define ORVANE_UTILITIES_ORVANE_UTILITIES_H_

#include <stdint.h>

#define ORVANE_UTILITIES_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Reads a value into buffer (size bytes) and returns the number of characters placed, without
 * the terminating zero. A null key reads the section's key names, a null section as well the
 * file's section names: each name followed by a zero, and one more zero at the end. A missing
 * or empty value gives the default (null: empty). A value that does not fit is cut to size - 1
 * characters; nothing is written when size < 2. A null or empty file means "Win.ini". */
ORVANE_UTILITIES_API uint32_t _UtilGetPrivateProfileString(const char* section, const char* key,
                                                           const char* defaultValue, char* buffer,
                                                           uint32_t size, const char* file,
                                                           const char* source, int line);

/* The leading decimal number of the value (default when missing; 0 when there is no number). */
ORVANE_UTILITIES_API int _UtilGetPrivateProfileInt(const char* section, const char* key,
                                                   int defaultValue, const char* file,
                                                   const char* source, int line);

/* The key names of section as a zero-separated list. */
ORVANE_UTILITIES_API uint32_t _UtilGetPrivateProfileSection(const char* section, char* buffer,
                                                            uint32_t size, const char* file,
                                                            const char* source, int line);

/* The section names of file as a zero-separated list. */
ORVANE_UTILITIES_API uint32_t _UtilGetPrivateProfileSectionNames(char* buffer, uint32_t size,
                                                                 const char* file,
                                                                 const char* source, int line);

/* Writes key=value into section, creating what is missing. A null value deletes the key; a
 * null key deletes the section. Nonzero on success. */
ORVANE_UTILITIES_API int _UtilWritePrivateProfileString(const char* section, const char* key,
                                                        const char* value, const char* file,
                                                        const char* source, int line);

/* Writes each "key=value" entry of a list ending in an empty string; a null or empty list
 * deletes the section. Nonzero when every entry was written. */
ORVANE_UTILITIES_API int _UtilWritePrivateProfileSection(const char* section, const char* entries,
                                                         const char* file, const char* source,
                                                         int line);

/* The same three operations on "Win.ini". */
ORVANE_UTILITIES_API uint32_t _UtilGetProfileString(const char* section, const char* key,
                                                    const char* defaultValue, char* buffer,
                                                    uint32_t size, const char* source, int line);
ORVANE_UTILITIES_API int _UtilGetProfileInt(const char* section, const char* key, int defaultValue,
                                            const char* source, int line);
ORVANE_UTILITIES_API int _UtilWriteProfileString(const char* section, const char* key,
                                                 const char* value, const char* source, int line);

/* Names the product's data location: product name, version ("<NA>" or null: none) and a third
 * part kept for the host. Drops every store and the file table; the next request builds them
 * again. Returns 0. */
ORVANE_UTILITIES_API int UtilProfileLoad(const char* productName, const char* version,
                                         const char* third);

/* Only traces the call; the location stays as it is. Returns 0. */
ORVANE_UTILITIES_API int UtilProfileLoadNoLocation(void);

/* Drops every store and the file table; the next request builds them again. Returns 0. */
ORVANE_UTILITIES_API int UtilProfileUnload(void);

#ifdef __cplusplus
} /* extern "C" */

/* The form without arguments, for C++ callers. */
inline int UtilProfileLoad() {
    return UtilProfileLoadNoLocation();
}
#endif

/* The same operations with the caller's source file and line filled in. */
#define UtilGetPrivateProfileString(section, key, defaultValue, buffer, size, file)          \
    _UtilGetPrivateProfileString((section), (key), (defaultValue), (buffer), (size), (file), \
                                 __FILE__, __LINE__)
#define UtilGetPrivateProfileInt(section, key, defaultValue, file) \
    _UtilGetPrivateProfileInt((section), (key), (defaultValue), (file), __FILE__, __LINE__)
#define UtilGetPrivateProfileSection(section, buffer, size, file) \
    _UtilGetPrivateProfileSection((section), (buffer), (size), (file), __FILE__, __LINE__)
#define UtilGetPrivateProfileSectionNames(buffer, size, file) \
    _UtilGetPrivateProfileSectionNames((buffer), (size), (file), __FILE__, __LINE__)
#define UtilWritePrivateProfileString(section, key, value, file) \
    _UtilWritePrivateProfileString((section), (key), (value), (file), __FILE__, __LINE__)
#define UtilWritePrivateProfileSection(section, entries, file) \
    _UtilWritePrivateProfileSection((section), (entries), (file), __FILE__, __LINE__)
#define UtilGetProfileString(section, key, defaultValue, buffer, size) \
    _UtilGetProfileString((section), (key), (defaultValue), (buffer), (size), __FILE__, __LINE__)
#define UtilGetProfileInt(section, key, defaultValue) \
    _UtilGetProfileInt((section), (key), (defaultValue), __FILE__, __LINE__)
#define UtilWriteProfileString(section, key, value) \
    _UtilWriteProfileString((section), (key), (value), __FILE__, __LINE__)

#endif /* ORVANE_UTILITIES_ORVANE_UTILITIES_H_ */
