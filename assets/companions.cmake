# The program's companions: the hand pointer, the drag icon, the skin and the Samples folder.
# Included from src/ after the brevanta executable is defined. They go to share/brevanta/ of the
# build tree and of an installed tree alike, where the programs find them relative to
# themselves, so the build tree runs as installed.

set(brevanta_assets ${PROJECT_SOURCE_DIR}/assets)
set(brevanta_staged_samples ${CMAKE_CURRENT_BINARY_DIR}/companions/Samples)

# Three short sample videos made with the real encoder from its built-in test sources: each has
# its own frame size, video codec and sound (mono or stereo, rate, tone). Bit-exact flags keep
# the files the same from build to build.
set(brevanta_sample_files)
function(brevanta_sample name video audio)
  set(output ${brevanta_staged_samples}/${name})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${brevanta_staged_samples}
    COMMAND ${BREVANTA_SAMPLE_ENCODER} -nostdin -hide_banner -loglevel error
            -f lavfi -i ${video} -f lavfi -i ${audio} ${ARGN}
            -fflags +bitexact -flags:v +bitexact -flags:a +bitexact -shortest -f avi -y ${output}
    COMMENT "Making sample video ${name}"
    VERBATIM)
  set(brevanta_sample_files ${brevanta_sample_files} ${output} PARENT_SCOPE)
endfunction()

brevanta_sample("Test Pattern.avi"
  testsrc2=size=320x240:rate=25:duration=3
  sine=frequency=440:sample_rate=22050:duration=3
  -c:v mpeg4 -q:v 4 -c:a pcm_s16le -ac 1)
brevanta_sample("Colour Bars.avi"
  smptehdbars=size=640x360:rate=25:duration=4
  "aevalsrc=0.25*sin(2*PI*660*t)|0.25*sin(2*PI*880*t):sample_rate=44100:duration=4"
  -c:v mjpeg -pix_fmt yuvj420p -q:v 5 -c:a mp2 -b:a 128k)
brevanta_sample("Mandelbrot.avi"
  mandelbrot=size=176x144:rate=15
  sine=frequency=330:beep_factor=4:sample_rate=48000:duration=3
  -c:v mpeg4 -q:v 5 -c:a adpcm_ms -ac 2)

# Copied on every build, but only what changed.
include(GNUInstallDirs)
set(brevanta_companion_subdir ${CMAKE_INSTALL_DATADIR}/brevanta)
set(brevanta_companion_dir ${CMAKE_BINARY_DIR}/${brevanta_companion_subdir})
add_custom_target(brevanta_companions
  COMMAND ${CMAKE_COMMAND} -E make_directory ${brevanta_companion_dir}/x ${brevanta_companion_dir}/Samples
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${brevanta_assets}/HAND-M.CUR ${brevanta_assets}/drag.ico ${brevanta_companion_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${brevanta_assets}/x/o.cjs ${brevanta_companion_dir}/x
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${brevanta_sample_files} ${brevanta_companion_dir}/Samples
  DEPENDS ${brevanta_sample_files} ${brevanta_assets}/HAND-M.CUR ${brevanta_assets}/drag.ico
          ${brevanta_assets}/x/o.cjs
  COMMENT "Placing the pointer, drag icon, skin and samples in share/brevanta"
  VERBATIM)
add_dependencies(brevanta brevanta_companions)

install(FILES ${brevanta_assets}/HAND-M.CUR ${brevanta_assets}/drag.ico DESTINATION ${brevanta_companion_subdir})
install(FILES ${brevanta_assets}/x/o.cjs DESTINATION ${brevanta_companion_subdir}/x)
install(FILES ${brevanta_sample_files} DESTINATION ${brevanta_companion_subdir}/Samples)
