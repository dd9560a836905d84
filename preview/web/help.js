// Short explanations for artists, shown on hover. Keyed by the declared
// parameter name; lightning types by popup item.
export const PARAM_HELP = {
  "Lightning Type": "How the bolt travels between the two points. Each type is explained in the list.",
  "Origin": "Where the bolt starts. Drag the O handle on the frame.",
  "Contextual Control": "The second point. What it means depends on the lightning type: a target, a direction, or the outer radius.",
  "Conductivity State": "The seed of the bolt's shape. Small steps make the bolt crawl; big steps give a new bolt. Key it or give it a crawl rate to animate.",
  "Core Settings": "The thin bright line at the centre of the bolt.",
  "Core Radius": "Thickness of the core in pixels. 0 hides the core.",
  "Core Opacity": "How strongly the core covers what is under it.",
  "Core Color": "Colour of the core.",
  "Glow Settings": "The soft light around the core.",
  "Glow Radius": "How far the glow spreads from the core, in pixels. Wide glows cost the most time.",
  "Glow Opacity": "How bright the glow is. 0 turns it off.",
  "Glow Color": "Colour of the glow.",
  "Alpha Obstacle": "Lets the layer's alpha steer the bolt: positive values keep it out of opaque areas, negative values pull it along them. 0 ignores the layer.",
  "Turbulence": "How much the bolt wanders. Low is straight, high is wild.",
  "Forking": "How often the bolt splits into branches.",
  "Decay": "How quickly the bolt and its branches fade along their length.",
  "Decay Main Core": "Fades the main bolt too, not only the branches.",
  "Composite on Original": "On: the bolt is painted over the layer. Off: the bolt alone, on transparency, for compositing later.",
  "Expert Settings": "Fine control of the bolt's shape and branches.",
  "Complexity": "How much fine detail the wandering has.",
  "Min. Forkdistance": "The shortest distance along the bolt between two branches, in pixels.",
  "Termination Threshold": "How faint a branch may get before it stops.",
  "Main Core Collision Only": "Only the main bolt is steered by the alpha obstacle; branches ignore it.",
  "Fractal Type": "The character of the wandering: Linear is jagged, Spline is smoother.",
  "Core Drain": "How much a branch takes from the bolt it leaves.",
  "Fork Strength": "How bright a new branch starts, compared with its parent.",
  "Fork Variation": "How much branches differ from each other in strength.",
};

export const TYPE_HELP = {
  "Direction": "Bolts head one way: from the origin in the direction of the second point, and on past it.",
  "Strike": "A bolt from the origin that strikes the second point, like lightning hitting the ground.",
  "Breaking": "Like Strike, but every branch picks a target of its own: the bolt breaks apart.",
  "Bouncey": "The bolt heads for the second point and bounces around it.",
  "Omni": "Bolts radiate from the origin in all directions; the second point sets the outer radius where they end.",
  "Anywhere": "Bolts wander off in any direction, each branch away from where it started; the second point sets how far.",
  "Vertical": "Bolts fall straight down from the origin; the second point is not used.",
  "Two-Way Strike": "A strike from the origin to the second point and another back: two bolts meeting.",
};

// The crawl: steps of "Conductivity State" per frame, measured by
// scripts/measure-crawl.sh (docs/lightning-types.md).
export const CRAWL = {
  smoothPerFrame: { default: 0.05, Omni: 0.02, Anywhere: 0.02 },
  newBoltPerFrame: 1,
  note: { Bouncey: "Bouncey jumps at any rate: its bounces are all or nothing." },
};
