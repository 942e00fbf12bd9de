# Libraries from the system (Debian packages; scripts/setup installs them).

find_package(Threads REQUIRED)

# SDL2 gives the real window, keyboard and sound. Without it only the headless back-end
# exists, which is fine for tests but shows no game: say so loudly.
set(QZ_WITH_SDL OFF)
if(QZ_SDL)
  find_package(SDL2 CONFIG QUIET)
  if(NOT TARGET SDL2::SDL2)
    message(FATAL_ERROR
      "SDL2 was not found. Install it (Debian/Ubuntu: apt-get install libsdl2-dev, or run "
      "bash scripts/setup), or configure with -DQZ_SDL=OFF for a headless-only build "
      "that cannot show the game.")
  endif()
  set(QZ_WITH_SDL ON)
else()
  message(WARNING "QZ_SDL=OFF: headless back-end only; the game will not open a window.")
endif()

# The image decoders and savers: libpng (over zlib) and libjpeg (libjpeg-turbo on Debian).
find_package(PkgConfig REQUIRED)
pkg_check_modules(QZ_PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(QZ_JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(QZ_ZLIB REQUIRED IMPORTED_TARGET zlib)

# Fonts: FreeType rasterises the glyphs, fontconfig finds the faces (Japanese and Latin
# faces come from fonts-ipafont-gothic and fonts-dejavu-core).
pkg_check_modules(QZ_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(QZ_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
