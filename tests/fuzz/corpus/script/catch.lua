-- The tests of catch.s: its routines called by label, one with a stub, and
-- the game started from a snapshot of the title screen.

test("clamp_x keeps the paddle on the screen", function()
  expect_eq(vop.call("clamp_x", {a = 3}).a, 8, "past the left edge")
  expect_eq(vop.call("clamp_x", {a = 250}).a, 240, "past the right edge")
  expect_eq(vop.call("clamp_x", {a = 100}).a, 100, "on the screen")
end)

test("caught only under the paddle", function()
  vop.write("paddle_x", 100)
  vop.write("drop_x", 104)
  expect(vop.call("caught").p & 1 == 1, "under the paddle: carry set")
  vop.write("drop_x", 120)
  expect(vop.call("caught").p & 1 == 0, "beside it: carry clear")
end)

test("score_add carries into the next digit pair", function()
  vop.write("score", {98, 0})
  vop.call("score_add", {a = 5})
  expect_eq(vop.read("score"), 3, "low pair")
  expect_eq(vop.read("score+1"), 1, "high pair")
end)

test("score_add asks add_decimal again only on a carry", function()
  vop.stub("add_decimal", function(r) return {p = r.p | 1} end)  -- always a carry
  vop.call("score_add", {a = 5})
  expect_eq(vop.calls("add_decimal"), 2)
end)

local title
test("the title screen", function()
  vop.frames(30)
  vop.expect_picture("title.png")
  title = vop.snapshot()
end)

test("Start begins the game, from the title", function()
  vop.restore(title)
  vop.buttons(1, "start")
  vop.frames(2)
  expect(vop.read("playing") ~= 0, "playing")
  vop.buttons(1, "right")
  vop.frames(10)
  expect(vop.read("paddle_x") > 120, "the paddle moved right")
end)
