/* Makes the sample product pictures of server/data/sample_images: one small
 * labelled JPEG per name given, a plain background of a colour taken from
 * the name, a frame, and the name (without ".jpg") written in a 5x7 bitmap
 * font. Run once; the outputs are committed, so building the server never
 * needs libjpeg.
 *
 *   cc -O2 -o /tmp/make_sample_pictures scripts/make_sample_pictures.c -ljpeg
 *   /tmp/make_sample_pictures server/data/sample_images kem.jpg trang.jpg ...
 */
#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

enum { W = 192, H = 144, SCALE = 2, CELL = 6 * SCALE, LINE = 9 * SCALE, PER_LINE = (W - 16) / CELL };

/* Rows of 5 pixels, top first; bit 4 is the left column. */
static const uint8_t *glyph(char c) {
  static const uint8_t font[][7] = {
      {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, /* A */ {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, /* B */
      {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, /* C */ {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}, /* D */
      {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, /* E */ {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, /* F */
      {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, /* G */ {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, /* H */
      {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, /* I */ {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, /* J */
      {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, /* K */ {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, /* L */
      {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, /* M */ {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, /* N */
      {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, /* O */ {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, /* P */
      {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, /* Q */ {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, /* R */
      {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, /* S */ {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, /* T */
      {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, /* U */ {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, /* V */
      {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, /* W */ {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, /* X */
      {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}, /* Y */ {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, /* Z */
      {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, /* 0 */ {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}, /* 1 */
      {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, /* 2 */ {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}, /* 3 */
      {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, /* 4 */ {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}, /* 5 */
      {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, /* 6 */ {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}, /* 7 */
      {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, /* 8 */ {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}, /* 9 */
      {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}, /* - */ {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, /* other */
  };
  c = (char)toupper((unsigned char)c);
  if (c >= 'A' && c <= 'Z') return font[c - 'A'];
  if (c >= '0' && c <= '9') return font[26 + c - '0'];
  return c == '-' ? font[36] : font[37];
}

static uint8_t image[H][W][3];

static void fill(int x0, int y0, int x1, int y1, const uint8_t rgb[3]) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) memcpy(image[y][x], rgb, 3);
}

static void text_line(const char *text, int length, int y) {
  static const uint8_t ink[3] = {30, 30, 40};
  int x = (W - length * CELL + SCALE) / 2;
  for (int i = 0; i < length; ++i, x += CELL) {
    const uint8_t *rows = glyph(text[i]);
    for (int r = 0; r < 7; ++r)
      for (int col = 0; col < 5; ++col)
        if (rows[r] & (0x10 >> col)) fill(x + col * SCALE, y + r * SCALE, x + (col + 1) * SCALE, y + (r + 1) * SCALE, ink);
  }
}

/* The label cut into lines of at most PER_LINE characters, at a '-' when one
 * falls in the line, centred as a block. */
static void label(const char *name) {
  char stem[128];
  snprintf(stem, sizeof stem, "%s", name);
  char *dot = strrchr(stem, '.');
  if (dot) *dot = '\0';
  int starts[8], lengths[8], lines = 0;
  for (int at = 0, n = (int)strlen(stem); at < n && lines < 8;) {
    int take = n - at <= PER_LINE ? n - at : PER_LINE;
    if (at + take < n)
      for (int k = take; k > 1; --k)
        if (stem[at + k - 1] == '-') { take = k; break; }
    starts[lines] = at;
    lengths[lines++] = take;
    at += take;
  }
  int y = (H - lines * LINE) / 2;
  for (int i = 0; i < lines; ++i, y += LINE) text_line(stem + starts[i], lengths[i], y);
}

static int write_jpeg(const char *path) {
  FILE *out = fopen(path, "wb");
  if (!out) return perror(path), 1;
  struct jpeg_compress_struct cinfo;
  struct jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = W;
  cinfo.image_height = H;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 70, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < H) {
    JSAMPROW row = image[cinfo.next_scanline][0];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return fclose(out) != 0;
}

int main(int argc, char **argv) {
  if (argc < 3) return fprintf(stderr, "usage: %s DIR NAME.jpg...\n", argv[0]), 2;
  for (int i = 2; i < argc; ++i) {
    uint32_t hash = 2166136261u; /* FNV-1a of the name: the same colour every run */
    for (const char *p = argv[i]; *p; ++p) hash = (hash ^ (uint8_t)*p) * 16777619u;
    const uint8_t back[3] = {(uint8_t)(150 + (hash & 0x5F)), (uint8_t)(150 + ((hash >> 8) & 0x5F)),
                             (uint8_t)(150 + ((hash >> 16) & 0x5F))};
    const uint8_t frame[3] = {(uint8_t)(back[0] / 2), (uint8_t)(back[1] / 2), (uint8_t)(back[2] / 2)};
    fill(0, 0, W, H, frame);
    fill(6, 6, W - 6, H - 6, back);
    label(argv[i]);
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", argv[1], argv[i]);
    if (write_jpeg(path)) return 1;
  }
  return 0;
}
