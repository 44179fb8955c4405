// The rerouted profile functions: the library reads its settings through these, never through
// the INI engine directly. Each writes a trace line (when tracing is switched on) and hands the
// request to the process-wide PersistentKeyValueMapManager.
#ifndef NVSE_PROFILE_REROUTED_INI_FUNCTIONS_H_
#define NVSE_PROFILE_REROUTED_INI_FUNCTIONS_H_

#include <cstdint>

namespace nvse::profile {

std::uint32_t _UtilGetPrivateProfileString(const char* section, const char* key,
                                           const char* defaultValue, char* buffer,
                                           std::uint32_t size, const char* file,
                                           const char* source, int line);
int _UtilGetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                              const char* file, const char* source, int line);
std::uint32_t _UtilGetPrivateProfileSection(const char* section, char* buffer, std::uint32_t size,
                                            const char* file, const char* source, int line);
std::uint32_t _UtilGetPrivateProfileSectionNames(char* buffer, std::uint32_t size,
                                                 const char* file, const char* source, int line);
bool _UtilWritePrivateProfileString(const char* section, const char* key, const char* value,
                                    const char* file, const char* source, int line);
bool _UtilWritePrivateProfileSection(const char* section, const char* entries, const char* file,
                                     const char* source, int line);
std::uint32_t _UtilGetProfileString(const char* section, const char* key,
                                    const char* defaultValue, char* buffer, std::uint32_t size,
                                    const char* source, int line);
int _UtilGetProfileInt(const char* section, const char* key, int defaultValue,
                       const char* source, int line);
bool _UtilWriteProfileString(const char* section, const char* key, const char* value,
                             const char* source, int line);
int UtilProfileLoad(const char* first, const char* second, const char* third);
int UtilProfileLoad();
int UtilProfileUnload();

}  // namespace nvse::profile

#endif  // NVSE_PROFILE_REROUTED_INI_FUNCTIONS_H_
