# Fuzz target: device paths through the launch code's path operations.
setup_fuzz_target(fuzz_device_path device_path_fuzz.cpp LABEL fuzz/launch RUNS 200000 MAX_LEN 128
                  CORPUS device_path_corpus)
