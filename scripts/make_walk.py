#!/usr/bin/env python3
"""Draws the sprite-sheet example's two sheets, both pixel art on a transparent background:

- assets/walk.png: a walk cycle of eight 32x32 frames in a 4x2 sheet (128x64), frames 0-3 on the
  top row and 4-7 below, the walker facing right (the example mirrors it to walk left).
- assets/tiles.png: four 32x32 tiles side by side (128x32): grass over earth, earth, a bush and a
  cloud. The two ground tiles repeat seamlessly from left to right.

The walker is posed, not painted: each frame swings the limbs by the cycle's phase and is drawn
as discs and thick segments, then outlined. Run from the repository root:
python3 scripts/make_walk.py. Standard library only (zlib)."""
import math

from make_cat import png

SIDE = 32
CLEAR = (0, 0, 0, 0)
OUTLINE = (40, 32, 48, 255)

SKIN = (240, 196, 160, 255)
HAIR = (92, 56, 36, 255)
EYE = (28, 20, 32, 255)
SHIRT = (216, 72, 64, 255)
SHIRT_BACK = (164, 48, 48, 255)  # the far arm, in shade
TROUSERS = (56, 84, 148, 255)
TROUSERS_BACK = (40, 60, 108, 255)  # the far leg, in shade
SHOES = (52, 40, 36, 255)


def blank(width, height):
    return [[CLEAR] * width for _ in range(height)]


def disc(image, cx, cy, radius, colour):
    for y in range(SIDE):
        for x in range(SIDE):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius * radius:
                image[y][x] = colour


def segment(image, x0, y0, x1, y1, half_width, colour):
    """Every pixel whose centre lies within half_width of the segment."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    for y in range(SIDE):
        for x in range(SIDE):
            px, py = x + 0.5 - x0, y + 0.5 - y0
            t = max(0.0, min(1.0, (px * dx + py * dy) / length2)) if length2 else 0.0
            if (px - t * dx) ** 2 + (py - t * dy) ** 2 <= half_width * half_width:
                image[y][x] = colour


def limb(image, x, y, angles, lengths, half_width, colour):
    """A chain of segments from (x, y), each angle in degrees from straight down, forward positive.
    Returns the end point."""
    for angle, length in zip(angles, lengths):
        nx = x + length * math.sin(math.radians(angle))
        ny = y + length * math.cos(math.radians(angle))
        segment(image, x, y, nx, ny, half_width, colour)
        x, y = nx, ny
    return x, y


def outline(image):
    """Transparent pixels beside an opaque one become the outline, so the figure reads on any
    background."""
    height, width = len(image), len(image[0])
    result = [row[:] for row in image]
    for y in range(height):
        for x in range(width):
            if image[y][x][3] != 0:
                continue
            for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                if 0 <= nx < width and 0 <= ny < height and image[ny][nx][3] != 0 and image[ny][nx] != OUTLINE:
                    result[y][x] = OUTLINE
                    break
    return result


def walker(frame):
    """Frame f of 8: the legs swing through one full stride (two steps), opposite arms with them."""
    phase = 2.0 * math.pi * frame / 8.0
    swing = math.sin(phase)
    # The body is highest when the legs pass each other, twice a cycle.
    bob = -1.0 if abs(math.cos(phase)) < 0.5 else 0.0
    image = blank(SIDE, SIDE)
    hip_x, hip_y = 15.5, 19.0 + bob
    shoulder_x, shoulder_y = 15.5, 12.5 + bob

    def leg(sign, colour):
        thigh = 28.0 * sign * swing
        # The knee bends while the leg swings forward through the passing pose.
        knee = 30.0 * max(0.0, math.cos(phase + (0.0 if sign > 0 else math.pi)))
        foot = limb(image, hip_x, hip_y, [thigh, thigh - knee], [5.5, 5.5], 1.6, colour)
        segment(image, foot[0], foot[1], foot[0] + 2.5, foot[1], 1.3, SHOES)

    def arm(sign, colour):
        angle = -30.0 * sign * swing
        hand = limb(image, shoulder_x, shoulder_y, [angle, angle + 20.0], [3.5, 3.5], 1.2, colour)
        disc(image, hand[0], hand[1], 1.2, SKIN)

    # Far side first, so the near limbs and the body cover it.
    leg(-1, TROUSERS_BACK)
    arm(-1, SHIRT_BACK)
    segment(image, 15.5, 12.5 + bob, 15.5, 18.5 + bob, 3.0, SHIRT)
    leg(1, TROUSERS)
    disc(image, 16.0, 7.5 + bob, 4.6, SKIN)
    # Hair over the top and back of the head, the face to the right.
    for y in range(SIDE):
        for x in range(SIDE):
            if image[y][x] == SKIN and (y + 0.5 < 6.5 + bob or x + 0.5 < 14.0) and y + 0.5 < 11.0 + bob:
                image[y][x] = HAIR
    image[int(7 + bob)][18] = EYE
    arm(1, SHIRT)
    return outline(image)


def noise(x, y, seed):
    """A fixed pseudo-random byte per pixel, the same on every run."""
    value = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    value = ((value ^ (value >> 13)) * 1274126177) & 0xFFFFFFFF
    return (value ^ (value >> 16)) & 0xFF


def earth(x, y):
    n = noise(x, y, 1)
    if n < 14:
        return (150, 120, 96, 255)  # a pebble
    shade = 8 if n > 200 else 0
    return (122 - shade, 84 - shade, 52 - shade, 255)


def grass_tile():
    tile = [[earth(x, y) for x in range(SIDE)] for y in range(SIDE)]
    for x in range(SIDE):
        # Blades: the top edge rises and falls with a period that divides the tile, so it tiles.
        top = 3 + round(1.5 * math.sin(2.0 * math.pi * x / 8.0)) - (1 if noise(x, 0, 2) < 60 else 0)
        for y in range(SIDE):
            if y < top:
                tile[y][x] = CLEAR
            elif y < 10:
                tile[y][x] = (88, 176, 72, 255) if noise(x, y, 3) > 40 else (120, 200, 96, 255)
            elif y == 10:
                tile[y][x] = (60, 128, 52, 255)
    return tile


def bush_tile():
    tile = blank(SIDE, SIDE)
    for cx, cy, r in ((9.0, 22.0, 8.0), (17.0, 16.0, 9.5), (25.0, 22.0, 7.0)):
        disc(tile, cx, cy, r, (56, 132, 64, 255))
    for cx, cy, r in ((15.0, 13.0, 4.0), (8.0, 20.0, 3.0)):
        disc(tile, cx, cy, r, (88, 168, 88, 255))
    return outline(tile)


def cloud_tile():
    tile = blank(SIDE, SIDE)
    for cx, cy, r in ((9.0, 19.0, 6.0), (16.0, 14.0, 8.0), (24.0, 18.0, 6.5)):
        disc(tile, cx, cy, r, (250, 250, 252, 255))
    segment(tile, 6.0, 22.0, 27.0, 22.0, 3.0, (250, 250, 252, 255))
    for y in range(SIDE):
        for x in range(SIDE):
            if tile[y][x][3] and y >= 22:
                tile[y][x] = (214, 222, 236, 255)  # the shaded underside
    return tile


def sheet(tiles, columns):
    rows_of_tiles = [tiles[i:i + columns] for i in range(0, len(tiles), columns)]
    rows = []
    for row in rows_of_tiles:
        for y in range(SIDE):
            rows.append([channel for tile in row for pixel in tile[y] for channel in pixel])
    return rows


def main():
    frames = [walker(f) for f in range(8)]
    with open("assets/walk.png", "wb") as out:
        out.write(png(4 * SIDE, 2 * SIDE, sheet(frames, 4)))
    ground = [[earth(x, y) for x in range(SIDE)] for y in range(SIDE)]
    tiles = [grass_tile(), ground, bush_tile(), cloud_tile()]
    with open("assets/tiles.png", "wb") as out:
        out.write(png(4 * SIDE, SIDE, sheet(tiles, 4)))


if __name__ == "__main__":
    main()
