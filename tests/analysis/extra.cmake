# Analysis checks against independent numpy references (included from tests/CMakeLists.txt,
# where `dir` is this folder). Each reference has a small driver program under ref/.

# Phase maps, s-factors, step maps, surface fits and statistics, bit for bit.
add_executable(analysis_phase_driver ${dir}/ref/phase_driver.cpp)
target_link_libraries(analysis_phase_driver PRIVATE tinkra_all)
add_test(NAME analysis.phase_reference
         COMMAND /usr/bin/python3 ${dir}/ref/check_phase.py $<TARGET_FILE:analysis_phase_driver>)

# Transforms, fixed-point FFT, slope filter, windows, quarter turns and projection spectra.
add_executable(analysis_transforms_driver ${dir}/ref/transforms_driver.cpp)
target_link_libraries(analysis_transforms_driver PRIVATE tinkra_all)
add_test(NAME analysis.transforms_reference
         COMMAND /usr/bin/python3 ${dir}/ref/check_transforms.py $<TARGET_FILE:analysis_transforms_driver>)

# Connect (phase unwrapping) against scikit-image's unwrap_phase and the known surfaces.
add_executable(analysis_connect_driver ${dir}/ref/cn_unwrap_driver.cpp)
target_link_libraries(analysis_connect_driver PRIVATE tinkra_all)
add_test(NAME analysis.connect_reference
         COMMAND /usr/bin/python3 ${dir}/ref/connect_reference.py $<TARGET_FILE:analysis_connect_driver>)
