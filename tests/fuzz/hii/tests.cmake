# Fuzz target: configuration headers and hex texts of the HII support layer.
setup_fuzz_target(fuzz_config_header config_header_fuzz.cpp LABEL fuzz/hii RUNS 20000 MAX_LEN 256
                  CORPUS config_header_corpus)
