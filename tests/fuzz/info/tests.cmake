# Fuzz target: sMBIOS records through the System Information fill.
setup_fuzz_target(fuzz_smbios_fill smbios_fill_fuzz.cpp LABEL fuzz/info RUNS 20000 MAX_LEN 1024
                  CORPUS smbios_fill_corpus)
