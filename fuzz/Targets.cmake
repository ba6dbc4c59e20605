# The fuzz targets: name, source in targets/, and the libraries each needs. Shared by the
# libFuzzer build (fuzz/CMakeLists.txt) and the replay of the corpora in the test suite.
set(TESSEL_FUZZ_TARGETS link_frame card_answers hex_text rtf_reader settings_file
                        vreader_host_frames vreader_card_commands)
set(TESSEL_FUZZ_SOURCE_link_frame LinkFrameFuzz.cpp)
set(TESSEL_FUZZ_LIBS_link_frame tessel_link)
set(TESSEL_FUZZ_SOURCE_card_answers CardAnswersFuzz.cpp)
set(TESSEL_FUZZ_LIBS_card_answers tessel_card tessel_vreader_lib)
set(TESSEL_FUZZ_SOURCE_hex_text HexTextFuzz.cpp)
set(TESSEL_FUZZ_LIBS_hex_text tessel_hextext)
set(TESSEL_FUZZ_SOURCE_rtf_reader RtfReaderFuzz.cpp)
set(TESSEL_FUZZ_LIBS_rtf_reader fuzz_shell)
set(TESSEL_FUZZ_SOURCE_settings_file SettingsFileFuzz.cpp)
set(TESSEL_FUZZ_LIBS_settings_file fuzz_shell)
set(TESSEL_FUZZ_SOURCE_vreader_host_frames VreaderHostFramesFuzz.cpp)
set(TESSEL_FUZZ_LIBS_vreader_host_frames tessel_vreader_lib)
set(TESSEL_FUZZ_SOURCE_vreader_card_commands VreaderCardCommandsFuzz.cpp)
set(TESSEL_FUZZ_LIBS_vreader_card_commands tessel_vreader_lib)
